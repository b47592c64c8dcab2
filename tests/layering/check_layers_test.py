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


class Link:
    """A symbolic link in the tree, to `target` (relative to the link's
    folder)."""

    def __init__(self, target):
        self.target = target


KERNEL_HEADER = {"platform/kernel/call_trace.h": "#pragma once\n"}
VIDEO_HEADER = {"platform/video/detail.h": "#pragma once\n"}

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
    # A climb out of the include root reaches the roots beside it (the
    # build's layers/platform_rooms beside layers/engine), whatever follows.
    ("engine/a.cpp", "#include <../platform_rooms/platform/kernel/call_trace.h>\n", {}, "climbs out of its include root"),
    ("engine/a.cpp", '#include "engine/../../platform_rooms/platform/kernel/call_trace.h"\n', {},
     "climbs out of its include root"),
    ("engine/a.cpp", "#include <./../engine/cfg.h>\n", {}, "climbs out of its include root"),
    ("engine/a.cpp", "#include <..>\n", {}, "climbs out of its include root"),
    ("engine/a.cpp", "#include </tmp/platform_rooms/platform/kernel/call_trace.h>\n", {},
     "climbs out of its include root"),
    ("tests/platform/a.cpp", "#include <../platform_rooms/platform/video/detail.h>\n", {},
     "climbs out of its include root"),
    ("platform/video/a.cpp", '#include "../kernel/call_trace.h"\n', KERNEL_HEADER, "climbs out of its include root"),
    # A header that is a link, or stands in a linked folder, is the file it
    # leads to: on the layer's own root, beside the including file, or in a
    # room.
    ("engine/a.cpp", '#include "engine/trace.h"\n',
     {"engine/trace.h": Link("../platform/kernel/call_trace.h"), **KERNEL_HEADER},
     "inside the platform layer's kernel room"),
    ("engine/a.cpp", "#include <engine/kernel/call_trace.h>\n",
     {"engine/kernel": Link("../platform/kernel"), **KERNEL_HEADER}, "inside the platform layer's kernel room"),
    ("engine/a.cpp", '#include "trace.h"\n',
     {"engine/trace.h": Link("../platform/kernel/call_trace.h"), **KERNEL_HEADER},
     "inside the platform layer's kernel room"),
    ("Lib/talvo/src/talvo/a.cpp", "#include <talvo/trace.h>\n",
     {"Lib/talvo/src/talvo/trace.h": Link("../../../../platform/kernel/call_trace.h"), **KERNEL_HEADER},
     "inside the platform layer's kernel room"),
    ("platform/kernel/a.cpp", '#include "platform/kernel/detail.h"\n',
     {"platform/kernel/detail.h": Link("../video/detail.h"), **VIDEO_HEADER}, "the kernel room uses no other room"),
    ("platform/files/a.cpp", "#include <platform/kernel/../files/detail.h>\n",
     {"platform/files/detail.h": Link("../video/detail.h"), **VIDEO_HEADER},
     "the files room uses only the kernel room"),
    ("platform/video/a.cpp", '#include "platform/video/audio.h"\n',
     {"platform/video/audio.h": Link("../audio/audio.h"), "platform/audio/audio.h": "#pragma once\n"},
     "the video room uses the audio room only through a header that says why"),
    ("platform/video/a.cpp", '#include "platform/video/audio.h"\n',
     {"platform/video/audio.h": Link("../audio/audio.h"), "platform/audio/audio.h": OPEN_TO_VIDEO}, None),
    # Links that stay where the includer may look are no offence.
    ("platform/video/a.cpp", '#include "platform/video/trace.h"\n',
     {"platform/video/trace.h": Link("../kernel/call_trace.h"), **KERNEL_HEADER}, None),
    ("engine/a.cpp", '#include "engine/cfg.h"\n', {"engine/cfg.h": Link("../base/cfg.h"), "base/cfg.h": "int c;\n"},
     None),
    ("engine/a.cpp", '#include "engine/gone.h"\n', {"engine/gone.h": Link("../platform/kernel/gone.h")}, None),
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
                if not isinstance(other_text, Link):
                    write(root, other, other_text)
            for other, link in others.items():
                if isinstance(link, Link):
                    os.makedirs(os.path.dirname(os.path.join(root, other)), exist_ok=True)
                    os.symlink(link.target, os.path.join(root, other))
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
