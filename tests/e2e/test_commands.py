"""The seven commands, from the menu by access keys and from the tool bar by
mouse, on the real window: what each does, that no key combination starts
one, that a double click runs a button twice and that a failing Open leaves
every command working."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import run, wait_until  # noqa: E402
from editor import (OPEN_TITLE, SAVE_TITLE, answer, error_box_closed, menu,  # noqa: E402
                    keys_handled, read, tool_bar_top, wait_dialog, wait_for_text)

# Button centres from the left end of the bar: New, Open, Save, the gap,
# Copy, Cut, Paste.
BUTTON_X = {"new": 11, "open": 34, "save": 57, "copy": 88, "cut": 111, "paste": 134}


def button(desktop, name, repeat=1):
    if not hasattr(desktop, "bar_top"):
        desktop.bar_top = tool_bar_top(desktop)
    desktop.click(BUTTON_X[name], desktop.bar_top + 2 + 2 + 11, repeat=repeat)


def clipboard_is(desktop, expected):
    wait_until(lambda: desktop.clipboard() == expected,
               what=f"clipboard {expected!r}, has {desktop.clipboard()!r}")


def select_last_word(desktop):
    desktop.key("ctrl+End", "ctrl+shift+Left")


def test_new_from_the_menu_and_the_tool_bar(desktop):
    desktop.start()
    desktop.type("first text")
    menu(desktop, "s", "n")
    wait_for_text(desktop, b"")
    desktop.type("second")
    wait_for_text(desktop, b"second")
    button(desktop, "new")
    desktop.type("x")
    wait_for_text(desktop, b"x")


def test_copy_cut_paste_from_the_menu_by_access_keys(desktop):
    desktop.start()
    desktop.type("abc def")
    select_last_word(desktop)
    menu(desktop, "e", "k")
    clipboard_is(desktop, b"def")
    select_last_word(desktop)
    menu(desktop, "e", "v")
    clipboard_is(desktop, b"def")
    desktop.set_clipboard(b"XY")
    desktop.key("Home")
    menu(desktop, "e", "l")
    wait_for_text(desktop, b"XYabc ")


def test_copy_cut_paste_from_the_tool_bar_keep_the_focus(desktop):
    desktop.start()
    desktop.type("one two")
    select_last_word(desktop)
    button(desktop, "copy")
    clipboard_is(desktop, b"two")
    # The selection and the focus stay: the next click cuts the same word.
    button(desktop, "cut")
    clipboard_is(desktop, b"two")
    desktop.type("3")
    desktop.key("Home")
    button(desktop, "paste")
    desktop.type("!")
    wait_for_text(desktop, b"two!one 3")


def test_double_click_on_paste_pastes_twice(desktop):
    desktop.start()
    desktop.set_clipboard(b"ab")
    button(desktop, "paste", repeat=2)
    wait_for_text(desktop, b"abab")


def test_exit_from_the_menu_ends_with_code_zero_and_asks_nothing(desktop):
    desktop.start()
    desktop.type("unsaved")
    menu(desktop, "s", "k")
    assert desktop.wait_exit() == 0


def test_key_combinations_start_no_command(desktop):
    desktop.start()
    desktop.type("kept")
    for combination in ("ctrl+n", "ctrl+o", "ctrl+s"):
        desktop.key(combination)
    keys_handled(desktop)
    assert [title for _, title in desktop.windows()] == ["Form1"]
    wait_for_text(desktop, b"kept")
    assert desktop.program.poll() is None


def test_open_and_save_from_the_menu_and_the_tool_bar(desktop):
    source = os.path.join(desktop.home, "source.txt")
    with open(source, "wb") as f:
        f.write(b"from disk")
    desktop.start()
    menu(desktop, "s", "o")
    wait_dialog(desktop, OPEN_TITLE)
    answer(desktop, OPEN_TITLE, source)
    wait_for_text(desktop, b"from disk")

    button(desktop, "save")
    wait_dialog(desktop, SAVE_TITLE)
    by_button = os.path.join(desktop.home, "by button.txt")
    answer(desktop, SAVE_TITLE, by_button)
    wait_until(lambda: os.path.exists(by_button) and read(by_button) == b"from disk",
               what="the file saved from the tool bar")

    desktop.type(" and more")
    menu(desktop, "s", "u")
    wait_dialog(desktop, SAVE_TITLE)
    by_menu = os.path.join(desktop.home, "by menu.txt")
    answer(desktop, SAVE_TITLE, by_menu)
    wait_until(lambda: os.path.exists(by_menu) and read(by_menu) == b"from disk and more",
               what="the file saved from the menu")

    button(desktop, "new")
    button(desktop, "open")
    wait_dialog(desktop, OPEN_TITLE)
    answer(desktop, OPEN_TITLE, by_menu)
    wait_for_text(desktop, b"from disk and more")


def test_failed_open_is_reported_and_every_command_still_works(desktop):
    desktop.start()
    desktop.type("before")
    menu(desktop, "s", "o")
    wait_dialog(desktop, OPEN_TITLE)
    desktop.key("ctrl+a")
    desktop.type(os.path.join(desktop.home, "does not exist.txt"))
    desktop.key("Return")
    error_box_closed(desktop)
    wait_for_text(desktop, b"before")

    select_last_word(desktop)
    button(desktop, "copy")
    clipboard_is(desktop, b"before")
    menu(desktop, "e", "v")
    clipboard_is(desktop, b"before")
    menu(desktop, "e", "l")
    button(desktop, "paste")
    wait_for_text(desktop, b"beforebefore")
    menu(desktop, "s", "n")
    wait_for_text(desktop, b"")
    button(desktop, "save")
    wait_dialog(desktop, SAVE_TITLE)
    saved = os.path.join(desktop.home, "empty.txt")
    answer(desktop, SAVE_TITLE, saved)
    wait_until(lambda: os.path.exists(saved) and read(saved) == b"", what="the empty file")
    menu(desktop, "s", "k")
    assert desktop.wait_exit() == 0


run(globals())
