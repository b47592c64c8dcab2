// The open file behind a file handle, a kernel object
// (platform/kernel/kernel_object.h).
#pragma once

#include <memory>

#include "platform/files/file_read_ahead.h"
#include "platform/kernel/kernel_object.h"

namespace plat {

struct FileClaim;

// An open file: the descriptor is closed with the object.
struct FileObject : KernelObject {
  explicit FileObject(int descriptor) : fd(descriptor) {}
  ~FileObject() override;
  int fd;
  std::shared_ptr<FileClaim> claim;  // its share mode (platform/files/file_share.h)
  // Handles for reading only read ahead (platform/files/file_read_ahead.h).
  std::unique_ptr<ReadAhead> ahead;
};

// The open file of a handle, or null when the handle is no file.
inline FileObject* fileObject(HANDLE handle) { return dynamic_cast<FileObject*>(kernelObject(handle)); }

}  // namespace plat
