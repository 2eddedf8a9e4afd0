"""What a screen reader hears of the window, through a private accessibility
bus: the tool bar's names, and the text area's events as a person types,
selects, opens and empties the text."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import options, run, wait_until  # noqa: E402
from editor import accessible_tree, menu, open_file, start_read_aloud, write  # noqa: E402

# Writes one line for each text event of a multi-line text of pero's, as a
# screen reader gets it; "listening" once it is registered.
LISTEN = r"""
import sys
import pyatspi
out = open(sys.argv[1], "w", buffering=1)
def heard(event):
    try:
        if event.host_application.name != "pero":
            return
        if not event.source.getState().contains(pyatspi.STATE_MULTI_LINE):
            return
    except Exception:
        return
    kind = str(event.type)
    data = str(event.any_data) if kind.startswith("object:text-changed") else None
    out.write(repr((kind, event.detail1, event.detail2, data)) + "\n")
pyatspi.Registry.registerEventListener(
    heard, "object:text-changed", "object:text-caret-moved", "object:text-selection-changed")
out.write("listening\n")
pyatspi.Registry.start()
"""

BUTTONS = ["Nov\u00fd", "Otev\u0159\u00edt", "Ulo\u017eit", "Kop\u00edrovat", "Vyjmout",
           "Vlo\u017eit"]


def read_tool_bar(desktop):
    return [(role, name, actions) for role, name, _, actions in accessible_tree(desktop, "Form1")
            if role in ("push button", "separator")] or None


@options(accessibility=True)
def test_tool_buttons_are_named_after_their_menu_items(desktop):
    start_read_aloud(desktop)
    # Scroll bars have push buttons of their own, after the tool bar's.
    expected = [("push button", name, ["Press"]) for name in BUTTONS[:3]] + \
        [("separator", "", [])] + [("push button", name, ["Press"]) for name in BUTTONS[3:]]
    seen = []
    try:
        wait_until(lambda: seen.append(read_tool_bar(desktop)) or
                   (seen[-1] or [])[:len(expected)] == expected,
                   timeout=30, what="the tool bar read by a screen reader")
    except AssertionError:
        raise AssertionError(f"a screen reader read {seen[-1]!r}") from None


# Each character's box on the screen, and the character found at its left,
# middle and right, as a screen reader's pointer or a magnifier asks.
READ_BOXES = r"""
import pyatspi
def find(node):
    if node.getRoleName() == "text":
        return node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        found = find(child) if child is not None else None
        if found is not None:
            return found
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.name == "pero":
        text = find(app).queryText()
        boxes = []
        for offset in range(text.characterCount):
            x, y, width, height = text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
            hits = [text.getOffsetAtPoint(px, y + height // 2, pyatspi.DESKTOP_COORDS)
                    for px in (x + 1, x + width // 2, x + width - 2)]
            boxes.append((width, hits))
        print(repr(boxes))
"""


@options(accessibility=True)
def test_character_boxes_are_the_glyphs(desktop):
    start_read_aloud(desktop)
    desktop.type("iWm.")
    seen = []

    def read():
        out = subprocess.run(["python3", "-c", READ_BOXES], env=desktop.env,
                             capture_output=True, text=True, timeout=30).stdout
        seen.append(eval(out) if out.strip() else [])
        return len(seen[-1]) == 4
    wait_until(read, timeout=30, what="the text area's boxes read by a screen reader")
    boxes = seen[-1]
    widths = [width for width, _ in boxes]
    assert widths[0] < widths[1] and widths[3] < widths[2], f"widths {widths}"
    for offset, (_, hits) in enumerate(boxes):
        assert hits == [offset] * 3, f"character {offset}: points in its box hit {hits}"


class Listener:
    """The text area's events as a screen reader gets them, step by step."""

    def __init__(self, desktop):
        self.path = os.path.join(desktop.home, "events")
        self.process = subprocess.Popen(["python3", "-c", LISTEN, self.path], env=desktop.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_until(lambda: self.lines()[:1] == ["listening"], timeout=30,
                   what="the listener registered")
        self.seen = 1

    def lines(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path, encoding="utf-8") as f:
            return [line.rstrip("\n") for line in f if line.endswith("\n")]

    def expect(self, what, events):
        """Waits for exactly these events after those of the steps before."""
        got = []

        def heard():
            got[:] = [eval(line) for line in self.lines()[self.seen:]]
            return len(got) >= len(events)
        try:
            wait_until(heard, timeout=30, what=f"the events of {what}")
        except AssertionError:
            raise AssertionError(f"{what}: heard {got!r}, not {events!r}") from None
        assert got == events, f"{what}: heard {got!r}, not {events!r}"
        self.seen += len(got)

    def close(self):
        self.process.kill()
        self.process.wait()


def caret(offset):
    return ("object:text-caret-moved", offset, 0, None)


SELECTION = ("object:text-selection-changed", 0, 0, None)


def inserted(offset, text):
    return ("object:text-changed:insert", offset, len(text), text)


def removed(offset, text):
    return ("object:text-changed:delete", offset, len(text), text)


@options(accessibility=True)
def test_text_area_tells_of_every_change(desktop):
    write(os.path.join(desktop.home, "two lines"), "ahoj\r\nsv\u011bte".encode())
    # The bus first, then the listener, then the program, so that the
    # program knows of the listener from its start.
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=desktop.env,
                   capture_output=True, check=True)
    listener = Listener(desktop)
    try:
        desktop.start()
        desktop.type("abc")
        listener.expect("typing", [inserted(0, "a"), caret(1), inserted(1, "b"), caret(2),
                                   inserted(2, "c"), caret(3)])
        desktop.key("shift+Left")
        listener.expect("Shift+Left", [caret(2), SELECTION])
        desktop.key("shift+Left")
        listener.expect("Shift+Left again", [caret(1), SELECTION])
        desktop.key("Right")
        listener.expect("a collapse to the end", [caret(3), SELECTION])
        desktop.key("shift+Left")
        listener.expect("Shift+Left at the end", [caret(2), SELECTION])
        # The caret stays where it is: only the selection changes.
        desktop.key("Left")
        listener.expect("a collapse to the start", [SELECTION])
        open_file(desktop, "two lines")
        # The old text is told by its length, as Qt's own text widgets do.
        listener.expect("Open", [removed(0, "   "), inserted(0, "ahoj\nsv\u011bte"), caret(0)])
        desktop.key("ctrl+End")
        listener.expect("Ctrl+End", [caret(10)])
        menu(desktop, "s", "n")
        listener.expect("New", [removed(0, " " * 10), caret(0)])
    finally:
        listener.close()


run(globals())
