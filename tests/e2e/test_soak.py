"""Soak: random key presses, clicks, clipboard actions, undo and redo in the
real window, with the document checked against a model after every step.

    test_soak.py [--seconds N] [--seed N]

The seed is printed first; the same seed replays the same actions. After
every step the whole text is read through the clipboard (Ctrl+A, Ctrl+C,
xclip) and compared with the model; Ctrl+End then puts the caret at the end,
which is where the model expects it at the start of each step.
"""
import argparse
import collections
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import run, wait_until  # noqa: E402
from editor import keys_handled, tool_bar_top  # noqa: E402

LETTERS = "abcdefghijklmnopqrstuvwxyz"
# The text area's place in the window, as the tool bar and the text area
# lay it out: rows of 13 pixels below the 29-pixel bar and a 3-pixel inset.
TOOL_BAR_HEIGHT = 29
TEXT_INSET = 3
ROW_HEIGHT = 13
LINE_START_X = 3
# Button centres from the left end of the bar.
BUTTON_X = {"copy": 88, "cut": 111, "paste": 134}
DOUBLE_CLICK_PAUSE = 0.5
SENTINEL = b"<soak sentinel>"
LONGEST_LINE = 40
MOST_LINES = 12


class Model:
    """The text as bytes with CR LF breaks, the caret and the selection's
    other end. Positions never fall between CR and LF."""

    def __init__(self):
        self.text = b""
        self.caret = 0
        self.anchor = 0
        self.seen = {b""}

    def selection(self):
        return min(self.caret, self.anchor), max(self.caret, self.anchor)

    def replace_selection(self, data):
        start, end = self.selection()
        if start != end and data:
            # Undo may take back the typing and the removal one at a time.
            self.seen.add(self.text[:start] + self.text[end:])
        self.text = self.text[:start] + data + self.text[end:]
        self.caret = self.anchor = start + len(data)
        self.seen.add(self.text)

    def step_left(self, pos):
        if pos == 0:
            return 0
        return pos - 2 if self.text[pos - 2:pos] == b"\r\n" else pos - 1

    def step_right(self, pos):
        if pos == len(self.text):
            return pos
        return pos + 2 if self.text[pos:pos + 2] == b"\r\n" else pos + 1

    def line_start(self, pos):
        found = self.text.rfind(b"\r\n", 0, pos)
        return 0 if found < 0 else found + 2

    def line_end(self, pos):
        found = self.text.find(b"\r\n", pos)
        return len(self.text) if found < 0 else found

    def line_length(self):
        return self.line_end(self.caret) - self.line_start(self.caret)

    def move(self, pos, extend):
        self.caret = pos
        if not extend:
            self.anchor = pos

    # --- what the keys do ---------------------------------------------------
    def type(self, letters):
        for letter in letters:
            self.replace_selection(letter.encode())

    def enter(self):
        self.replace_selection(b"\r\n")

    def backspace(self):
        if self.caret == self.anchor:
            self.anchor = self.step_left(self.caret)
        self.replace_selection(b"")

    def delete(self):
        if self.caret == self.anchor:
            self.anchor = self.step_right(self.caret)
        self.replace_selection(b"")

    def selected_text(self):
        start, end = self.selection()
        return self.text[start:end]


def as_clipboard(data):
    return data.replace(b"\r\n", b"\n")


class Soak:
    def __init__(self, desktop, rng):
        self.desktop = desktop
        self.rng = rng
        self.model = Model()
        self.clipboard = None
        self.log = []
        self.bar_top = tool_bar_top(desktop)
        self.actions = collections.Counter()

    # --- input --------------------------------------------------------------
    def keys(self, *keys):
        self.log.append(" ".join(keys))
        self.desktop.key(*keys, delay=0.02)

    def type(self, letters):
        self.log.append(f"type {letters}")
        self.desktop.xdotool("type", "--delay", "15", letters)

    def click(self, x, y):
        # Apart in time, so that two clicks never make a double click.
        time.sleep(DOUBLE_CLICK_PAUSE)
        self.log.append(f"click {x},{y}")
        self.desktop.click(x, y)

    def button(self, name):
        self.click(BUTTON_X[name], self.bar_top + 2 + 2 + 11)

    # --- reading the real document -----------------------------------------
    def read_document(self):
        """The whole text, read through the clipboard; the caret is then at
        the end and nothing is selected. An empty text copies nothing, so
        the clipboard keeps the sentinel put there first."""
        self.desktop.set_clipboard(SENTINEL)
        wait_until(lambda: self.desktop.clipboard() == SENTINEL, what="the sentinel")
        self.desktop.key("ctrl+a", "ctrl+c", delay=0.02)
        keys_handled(self.desktop)
        text = self.desktop.clipboard()
        self.desktop.key("ctrl+End", delay=0.02)
        self.clipboard = None
        return b"" if text == SENTINEL else text

    def check(self, expected=None):
        want = as_clipboard(self.model.text if expected is None else expected)
        text = self.read_document()
        if text != want:
            raise AssertionError(f"document {text!r}, model {want!r}; last actions "
                                 f"{self.log[-12:]}")
        self.model.move(len(self.model.text), False)

    def resync(self):
        """After undo the caret is the program's own: take the text as read,
        if it is one the document has held."""
        text = self.read_document()
        held = {as_clipboard(seen): seen for seen in self.model.seen}
        if text not in held:
            raise AssertionError(f"undo gave {text!r}, a text never held; last actions "
                                 f"{self.log[-12:]}")
        self.model.text = held[text]
        self.model.move(len(self.model.text), False)

    # --- the actions --------------------------------------------------------
    def letters(self, most=5):
        room = LONGEST_LINE - self.model.line_length()
        count = min(self.rng.randint(1, most), room)
        return "".join(self.rng.choice(LETTERS) for _ in range(count))

    def act_type(self):
        letters = self.letters()
        if letters:
            self.type(letters)
            self.model.type(letters)

    def act_enter(self):
        if self.model.text.count(b"\r\n") < MOST_LINES:
            self.keys("Return")
            self.model.enter()

    def act_backspace(self):
        for _ in range(self.rng.randint(1, 3)):
            self.keys("BackSpace")
            self.model.backspace()

    def act_left_then_edit(self):
        for _ in range(self.rng.randint(1, 6)):
            self.keys("Left")
            self.model.move(self.model.step_left(self.model.caret), False)
        self.edit_here()

    def act_home_then_edit(self):
        self.keys("Home")
        self.model.move(self.model.line_start(self.model.caret), False)
        if self.rng.random() < 0.3:
            self.keys("End")
            self.model.move(self.model.line_end(self.model.caret), False)
        self.edit_here()

    def edit_here(self):
        choice = self.rng.choice(["type", "delete", "backspace", "enter", "right"])
        if choice == "type":
            self.act_type()
        elif choice == "delete":
            self.keys("Delete")
            self.model.delete()
        elif choice == "backspace":
            self.keys("BackSpace")
            self.model.backspace()
        elif choice == "enter":
            self.act_enter()
        else:
            self.keys("Right")
            self.model.move(self.model.step_right(self.model.caret), False)
            self.act_type()

    def act_select(self):
        way = self.rng.random()
        if way < 0.25:
            self.keys("shift+Home")
            self.model.move(self.model.line_start(self.model.caret), True)
        elif way < 0.4:
            self.keys("Home", "shift+End")
            self.model.move(self.model.line_start(self.model.caret), False)
            self.model.move(self.model.line_end(self.model.caret), True)
        else:
            back = self.rng.randint(1, 6)
            for _ in range(back):
                self.keys("shift+Left")
                self.model.move(self.model.step_left(self.model.caret), True)
            for _ in range(self.rng.randint(0, back - 1)):
                self.keys("shift+Right")
                self.model.move(self.model.step_right(self.model.caret), True)
        choice = self.rng.choice(["type", "backspace", "delete", "cut", "copy", "cut button",
                                  "copy button"])
        if choice == "type":
            letters = self.letters(3) or "q"
            self.type(letters)
            self.model.type(letters)
        elif choice == "backspace":
            self.keys("BackSpace")
            self.model.backspace()
        elif choice == "delete":
            self.keys("Delete")
            self.model.delete()
        else:
            selected = self.model.selected_text()
            if choice.endswith("button"):
                self.button(choice.split()[0])
            else:
                self.keys("ctrl+x" if choice == "cut" else "ctrl+c")
            if choice.startswith("cut"):
                self.model.replace_selection(b"")
            if selected:
                self.clipboard = selected
                expected = as_clipboard(selected)
                wait_until(lambda: self.desktop.clipboard() == expected, timeout=5,
                           what=f"the clipboard to hold {expected!r}")
                if self.rng.random() < 0.5 and self.fits(selected):
                    self.keys("ctrl+End", "ctrl+v")
                    self.model.move(len(self.model.text), False)
                    self.model.replace_selection(selected)

    def fits(self, data):
        return (self.model.line_length() + len(data) <= LONGEST_LINE + 8 and
                self.model.text.count(b"\r\n") + data.count(b"\r\n") < MOST_LINES)

    def act_paste(self):
        if self.model.line_length() > LONGEST_LINE - 8 or \
                self.model.text.count(b"\r\n") >= MOST_LINES - 2:
            return
        if self.clipboard is None or self.rng.random() < 0.5:
            parts = [self.letters(4) or "p" for _ in range(self.rng.randint(1, 3))]
            data = "\n".join(parts).encode()
            self.desktop.set_clipboard(data)
            wait_until(lambda: self.desktop.clipboard() == data, what="the clipboard set")
            self.clipboard = data.replace(b"\n", b"\r\n")
        if self.rng.random() < 0.3:
            self.button("paste")
        else:
            self.keys("ctrl+v")
        self.model.replace_selection(self.clipboard)

    def act_undo(self):
        before = self.model.text
        self.keys("ctrl+z")
        self.resync()
        if self.rng.random() < 0.6:
            undone = self.model.text != before
            self.keys("ctrl+y")
            if undone:
                # Redo brings back exactly the text before the undo.
                self.check(before)
                self.model.text = before
                self.model.move(len(before), False)
            else:
                # Nothing was undone: redo may bring back an older undo.
                self.resync()

    def act_text_start(self):
        self.keys("ctrl+Home")
        self.model.move(0, False)
        self.edit_here()

    def act_up_and_down(self):
        """Up then Down come back to the column they left, here the end."""
        if b"\r\n" not in self.model.text:
            return
        self.keys("Up", "Down")
        self.act_type()

    def act_click_line_start(self):
        """A click left of a line's first character puts the caret before it."""
        lines = self.model.text.count(b"\r\n") + 1
        line = self.rng.randrange(lines)
        top = self.bar_top + TOOL_BAR_HEIGHT + TEXT_INSET
        self.click(LINE_START_X, top + line * ROW_HEIGHT + ROW_HEIGHT // 2)
        start = 0
        for _ in range(line):
            start = self.model.text.index(b"\r\n", start) + 2
        self.model.move(start, False)
        self.edit_here()

    def act_click(self):
        """A click below the text and right of every line puts the caret at
        the end of the last line, the end of the text."""
        _, _, width, height = self.desktop.geometry()
        self.click(width - self.rng.randint(40, 200), height - self.rng.randint(8, 200))
        self.model.move(len(self.model.text), False)
        self.act_type()

    def act_clear(self):
        self.keys("ctrl+a", "BackSpace")
        self.model.anchor, self.model.caret = 0, len(self.model.text)
        self.model.replace_selection(b"")

    def step(self):
        if len(self.model.text) > 600 or self.model.text.count(b"\r\n") >= MOST_LINES:
            action = self.act_clear
        else:
            action = self.rng.choices(
                [self.act_type, self.act_enter, self.act_backspace, self.act_left_then_edit,
                 self.act_home_then_edit, self.act_select, self.act_paste, self.act_undo,
                 self.act_click, self.act_click_line_start, self.act_text_start,
                 self.act_up_and_down],
                weights=[6, 2, 2, 3, 2, 3, 2, 2, 1, 1, 1, 1])[0]
        self.log.append(action.__name__)
        self.actions[action.__name__.removeprefix("act_")] += 1
        action()
        if action != self.act_undo:
            self.check()


def soak(desktop, seconds, seed):
    print(f"soak seed {seed}, {seconds} s (replay: test_soak.py --seed {seed})", flush=True)
    desktop.start()
    soak = Soak(desktop, random.Random(seed))
    deadline = time.monotonic() + seconds
    steps = 0
    while time.monotonic() < deadline:
        soak.step()
        steps += 1
        assert desktop.program.poll() is None, "the program ended"
    print(f"{steps} steps, document of {len(soak.model.text)} bytes at the end", flush=True)
    print(", ".join(f"{name} {count}" for name, count in sorted(soak.actions.items())),
          flush=True)


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--seed", type=int, default=None)
    arguments, rest = parser.parse_known_args()
    if arguments.seed is None:
        arguments.seed = random.SystemRandom().randrange(1 << 32)
    sys.argv = sys.argv[:1] + rest
    return arguments


ARGUMENTS = parse_arguments()


def test_soak(desktop):
    soak(desktop, ARGUMENTS.seconds, ARGUMENTS.seed)


run(globals(), pinned_fonts=True)
