// Kernel objects behind the HANDLE values of this port. Every kind derives
// from KernelObject (the open file: platform/files/file_object.h);
// CloseHandle deletes it, and the destructor releases what the object holds.
#pragma once

#include "platform/win_types.h"

namespace plat {

struct KernelObject {
  virtual ~KernelObject() = default;
};

// An object WaitForSingleObject can wait for (a thread, an event).
struct WaitableObject : KernelObject {
  // WAIT_OBJECT_0 or WAIT_TIMEOUT; INFINITE waits without a time limit.
  virtual DWORD wait(DWORD milliseconds) = 0;
};

// The kernel object of a handle, null for null and INVALID_HANDLE_VALUE.
inline KernelObject* kernelObject(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  return static_cast<KernelObject*>(handle);
}

}  // namespace plat
