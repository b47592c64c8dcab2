#!/usr/bin/env python3
"""scripts/check-layers on small trees made here: each case is one file
(and the headers it names), and what the check says of it: nothing, or a
line that names the file and the reason."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

OPEN_TO_VIDEO = "// Open to the video room: the mixer's rate for the window's sound.\n"

# (file, its text, other files of the tree, what the check says: None for
# nothing, else a piece of the line it prints for the file)
CASES = [
    ("platform/files/a.cpp", '#include "platform/kernel/k.h"\n', {}, None),
    ("platform/video/x11/a.cpp", '#include "platform/files/f.h"\n#include "platform/video/v.h"\n', {}, None),
    ("platform/audio/a.cpp", '#include "platform/files/f.h"\n#include "platform/win32.h"\n', {}, None),
    ("platform/kernel/a.cpp", '#include "platform/video/detail.h"\n', {}, "the kernel room uses no other room"),
    ("platform/kernel/a.cpp", '#include "platform/files/f.h"\n', {}, "the kernel room uses no other room"),
    ("platform/files/a.cpp", '#include "platform/audio/audio.h"\n', {}, "the files room uses only the kernel room"),
    ("platform/video/a.cpp", '#include "platform/audio/audio.h"\n', {"platform/audio/audio.h": "#pragma once\n"},
     "the video room uses the audio room only through a header that says why"),
    ("platform/video/a.cpp", '#include "platform/audio/audio.h"\n', {"platform/audio/audio.h": OPEN_TO_VIDEO}, None),
    ("platform/audio/a.cpp", '#include "platform/video/v.h"\n', {"platform/video/v.h": OPEN_TO_VIDEO},
     "the audio room uses the video room only through a header that says why"),
    ("platform/kernel/a.cpp", '#include "k.h"\n', {}, "name the layer's headers by their path"),
    ("platform/a.cpp", "int a;\n", {}, "the top of platform/ holds only the interface"),
    ("platform/win_a.h", '#include "platform/kernel/k.h"\n', {}, "the interface names no room"),
    ("platform/sound/a.cpp", "int a;\n", {}, "is no room"),
    ("engine/a.cpp", '#include "platform/video/detail.h"\n', {}, "inside the platform layer's video room"),
    # The same headers in angle brackets, which the compiler looks for on the
    # same include roots.
    ("engine/a.cpp", "#include <platform/video/detail.h>\n", {}, "inside the platform layer's video room"),
    ("platform/files/a.cpp", "#include <platform/video/detail.h>\n", {}, "the files room uses only the kernel room"),
    ("platform/kernel/a.cpp", "#include <platform/files/f.h>\n", {}, "the kernel room uses no other room"),
    ("platform/win_a.h", "#include <platform/kernel/k.h>\n", {}, "the interface names no room"),
    ("platform/video/a.cpp", "#include <platform/audio/audio.h>\n", {"platform/audio/audio.h": "#pragma once\n"},
     "the video room uses the audio room only through a header that says why"),
    ("platform/video/a.cpp", "#include <platform/kernel/k.h>\n#include <X11/Xlib.h>\n#include <unistd.h>\n", {},
     None),
    ("tests/platform/a.cpp", "#include <platform/video/detail.h>\n", {}, None),
    ("tests/platform/a.cpp", '#include "platform/video/detail.h"\n', {}, None),
    ("engine/a.cpp", "#include <SDL.h>\n", {}, "is a system header"),
    # The same headers spelt with an empty step, a "." or a ".." that climbs
    # back into a folder: the header the compiler finds.
    ("platform/kernel/a.cpp", '#include "platform//video/detail.h"\n', {}, "the kernel room uses no other room"),
    ("platform/kernel/a.cpp", '#include "./platform/video/detail.h"\n', {}, "the kernel room uses no other room"),
    ("platform/files/a.cpp", '#include "platform/kernel/../video/detail.h"\n', {},
     "the files room uses only the kernel room"),
    ("platform/files/a.cpp", "#include <platform/files/../../platform/video/detail.h>\n", {},
     "the files room uses only the kernel room"),
    ("platform/video/a.cpp", '#include "platform/video/../audio/audio.h"\n',
     {"platform/audio/audio.h": "#pragma once\n"},
     "the video room uses the audio room only through a header that says why"),
    ("platform/win_a.h", '#include ".//platform/kernel/k.h"\n', {}, "the interface names no room"),
    ("engine/a.cpp", "#include <platform//video/detail.h>\n", {}, "inside the platform layer's video room"),
    ("engine/a.cpp", "#include <./SDL.h>\n", {}, "is a system header"),
    ("platform/video/a.cpp", '#include "platform/video//v.h"\n#include "./platform/kernel/k.h"\n', {}, None),
]


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    failures = 0
    for rel, text, others, said in CASES:
        with tempfile.TemporaryDirectory() as root:
            write(root, rel, text)
            for other, other_text in others.items():
                write(root, other, other_text)
            run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
            lines = [line for line in run.stdout.splitlines() if line.startswith(rel + ":")]
            if said is None:
                ok = run.returncode == 0 and not run.stdout
            else:
                ok = run.returncode == 1 and any(said in line for line in lines)
            if not ok:
                failures += 1
                print(f"{rel} with {text!r}: expected {said or 'nothing'}; "
                      f"the check exited {run.returncode} and said:\n{run.stdout}{run.stderr}")
    print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
