#!/usr/bin/python3
"""Takes the README's screenshot: the real program on a private Xvfb display
with openbox, holding a short text, cropped to the window's outer frame.

    tools/screenshot.py [BINARY] [OUTPUT]    (default build/pero, docs/screenshot.png)

Needs the test tools of `make test` and ImageMagick's `import`.
"""
import os
import shutil
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import Desktop  # noqa: E402
from editor import keys_handled  # noqa: E402

SAMPLE_TEXT = (
    "Pero keeps your text exactly as it is.\n"
    "\n"
    "Open a file, change what you want and save it: every byte you did not\n"
    "touch comes back unchanged, in any encoding, and a save never leaves a\n"
    "half-written file behind.\n"
    "\n"
    "Příliš žluťoučký kůň úpěl ďábelské ódy.\n"
)


def take(binary, output):
    desktop = Desktop()
    try:
        desktop.start(binary=binary)
        desktop.set_clipboard(SAMPLE_TEXT.encode("utf-8"))
        desktop.key("ctrl+v", "ctrl+Home")
        keys_handled(desktop)
        x, y, width, height = desktop.outer_frame()
        subprocess.run(["import", "-display", desktop.display, "-window", "root",
                        "-crop", f"{width}x{height}+{x}+{y}", "+repage", output],
                       env=desktop.env, check=True)
        desktop.key("alt+F4")
        desktop.wait_exit()
    finally:
        desktop.close()


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                             else os.path.join(ROOT, "build", "pero"))
    output = os.path.abspath(sys.argv[2] if len(sys.argv) > 2
                             else os.path.join(ROOT, "docs", "screenshot.png"))
    if not shutil.which("import"):
        sys.exit("screenshot.py: ImageMagick's import is missing (apt-get install imagemagick)")
    take(binary, output)
    print(output)


if __name__ == "__main__":
    main()
