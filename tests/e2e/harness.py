"""Drives the real pero binary under a private Xvfb display, as a person would.

A test file defines functions named test_*, each taking a Desktop, and ends
with `run(globals())`. Every test gets a fresh X server, window manager and
program, and a fresh temporary home folder (desktop.home). A test that
cannot run here raises Skip with the reason.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

BINARY = os.path.abspath(os.environ.get("PERO_BINARY") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "pero"))
SCREEN = "1600x1000x24"
# Tests that count pixels see only the DejaVu core faces the build installs.
PINNED_FONTS = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "fonts",
                                            "fonts.conf"))
# A loaded machine can fail to bring up a desktop now and then; the set-up
# is tried again on a new display before the test counts as failed.
SET_UP_ATTEMPTS = 3


class Skip(Exception):
    """Raised by a test that cannot run here; the reason is printed."""


def require_root(what):
    if os.geteuid() != 0:
        raise Skip(f"{what} needs root")


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


class Desktop:
    def __init__(self, accessibility=False, screen=SCREEN, pinned_fonts=False):
        self.home = tempfile.mkdtemp(prefix="pero-e2e-")
        # Where copies of the program that other users run lie.
        self.copies = None
        self.processes = []
        self.program = None
        self.env = {
            "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
            "HOME": self.home,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "XDG_RUNTIME_DIR": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "QT_QPA_PLATFORM": "xcb",
        }
        # The fonts the caller chose reach the program; tests that count
        # pixels pin theirs.
        fonts = PINNED_FONTS if pinned_fonts else os.environ.get("FONTCONFIG_FILE")
        if fonts:
            self.env["FONTCONFIG_FILE"] = fonts
        self.dbus_pid = None
        try:
            self._set_up(accessibility, screen)
        except BaseException:
            self.close()
            raise

    # --- set-up -----------------------------------------------------------
    def _set_up(self, accessibility, screen):
        for attempt in range(1, SET_UP_ATTEMPTS + 1):
            try:
                self.display = self._start_xvfb(screen)
                self.env["DISPLAY"] = self.display
                self._start_window_manager()
                break
            except (RuntimeError, AssertionError) as failure:
                self._end_processes()
                if attempt == SET_UP_ATTEMPTS:
                    raise RuntimeError(f"no desktop after {attempt} attempts: {failure}")
                print(f"desktop set-up failed ({failure}); trying again", flush=True)
        if accessibility:
            self._start_dbus()

    def _spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   **kwargs)
        self.processes.append(process)
        return process

    def _start_xvfb(self, screen):
        read_end, write_end = os.pipe()
        # -noreset: a server resets when its last client leaves, and a client
        # that connects meanwhile is dropped.
        process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
             "-ac", "-noreset"], pass_fds=[write_end], env=self.env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(process)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        return ":" + number.decode().strip()

    def _start_dbus(self):
        out = subprocess.check_output(
            ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
            env=self.env, text=True).split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = out[0]
        self.dbus_pid = int(out[1])
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.env["NO_AT_BRIDGE"] = "0"

    def _start_window_manager(self):
        manager = self._spawn(["openbox", "--sm-disable"])

        def running():
            if manager.poll() is not None:
                raise RuntimeError(f"openbox ended with {manager.returncode}")
            return self._wm_running()
        wait_until(running, what="window manager")
        # The first key from xdotool's virtual keyboard makes the server
        # announce a new keyboard, and openbox then takes back and renews
        # its key grabs; a key pressed meanwhile, such as the Alt+F4 a test
        # sends first, reaches the focused window instead. So a key that
        # does nothing goes first, and a round trip through openbox makes
        # sure it has renewed them before anything runs.
        self.xdotool("key", "shift")
        self._window_manager_round_trip()

    def _window_manager_round_trip(self):
        """Returns once openbox has handled every event before this call: it
        handles them in order, and here it answers two requests to show and
        hide the desktop by setting a property of the screen."""
        for showing in ("1", "0"):
            subprocess.run(["wmctrl", "-k", "on" if showing == "1" else "off"], env=self.env,
                           check=True)
            wait_until(lambda: self._root_property("_NET_SHOWING_DESKTOP").endswith(
                "= " + showing), what=f"_NET_SHOWING_DESKTOP {showing}")

    def _root_property(self, name):
        return subprocess.run(["xprop", "-root", name], env=self.env, capture_output=True,
                              text=True).stdout.strip()

    def _wm_running(self):
        """True once the manager has claimed the screen and shows its check window."""
        result = subprocess.run(["wmctrl", "-m"], env=self.env, capture_output=True)
        return result.returncode == 0

    # --- the program ------------------------------------------------------
    def start(self, binary=BINARY, cwd=None, user=None):
        """Starts the program, as the user with that id (and the group of the
        same id, no other groups) when given; the X server lets anyone in."""
        as_user = {} if user is None else {"user": user, "group": user, "extra_groups": []}
        if user is not None:
            binary = self._copy_for_anyone(binary)
        self.program = self._spawn([binary], cwd=cwd or self.home, **as_user)
        return self.wait_main_window()

    def _copy_for_anyone(self, binary):
        """A copy of the program that any user can run: the build folder may
        lie in a folder that only its owner may enter (as mktemp -d makes)."""
        if self.copies is None:
            self.copies = tempfile.mkdtemp(prefix="pero-e2e-bin-")
            os.chmod(self.copies, 0o755)
        copy = os.path.join(self.copies, os.path.basename(binary))
        shutil.copy2(binary, copy)
        os.chmod(copy, 0o755)
        return copy

    def wait_main_window(self):
        """Waits until the main window is shown, framed and active."""
        self.window = wait_until(lambda: self.find_window("Form1"), what="the main window")
        wait_until(lambda: self.frame_extents() != (0, 0, 0, 0), what="the window framed")
        wait_until(lambda: self.active_window() == self.window, what="the window active")
        return self.window

    def windows(self):
        """The program's top-level windows as (id, title)."""
        out = subprocess.run(["wmctrl", "-lp"], env=self.env, capture_output=True,
                             text=True).stdout
        found = []
        for line in out.splitlines():
            parts = line.split(None, 4)
            if len(parts) >= 4 and self.program and parts[2] == str(self.program.pid):
                found.append((int(parts[0], 16), parts[4] if len(parts) > 4 else ""))
        return found

    def visible_windows(self):
        """Every mapped window of the program, menus and popups included."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                              str(self.program.pid)], env=self.env, capture_output=True,
                             text=True).stdout
        return {int(window) for window in out.split()}

    def find_window(self, title):
        for window, name in self.windows():
            if name == title:
                return window
        return None

    def active_window(self):
        out = self.xdotool("getactivewindow", check=False)
        return int(out) if out.strip().isdigit() else None

    def wait_exit(self, timeout=10):
        return self.program.wait(timeout=timeout)

    # --- input ------------------------------------------------------------
    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env,
                                capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError(f"xdotool {args}: {result.stderr}")
        return result.stdout

    def key(self, *keys, delay=0.05):
        for k in keys:
            self.xdotool("key", "--clearmodifiers", k)
            time.sleep(delay)

    def type(self, text):
        self.xdotool("type", "--delay", "20", text)
        time.sleep(0.1)

    def enter(self, text):
        """Puts text where the focus is: typed when it is ASCII, pasted
        otherwise, since xdotool types other letters by remapping a key for a
        moment and the program may read the key after it was mapped back."""
        if text.isascii():
            self.type(text)
            return
        self.set_clipboard(text.encode())
        self.key("ctrl+v")

    def click(self, x, y, button=1, repeat=1, window=None):
        """Clicks at x, y inside window (the main window's client area by default)."""
        self.xdotool("mousemove", "--window", window or self.window, x, y)
        self.xdotool("click", "--repeat", repeat, "--delay", 80, button)
        time.sleep(0.15)

    def outer_frame(self, window=None):
        """The frame's (x, y, width, height), title bar and borders included."""
        x, y, width, height = self.geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        return (x - left, y - top, width + left + right, height + top + bottom)

    def geometry(self, window=None):
        """The client area's (x, y, width, height) on the screen."""
        out = subprocess.run(["xwininfo", "-id", str(window or self.window)], env=self.env,
                             capture_output=True, text=True).stdout
        values = {}
        for line in out.splitlines():
            if ":" in line:
                name, _, value = line.strip().partition(":")
                values[name.strip()] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def frame_extents(self, window=None):
        """(left, right, top, bottom) of the window manager's frame."""
        out = subprocess.run(["xprop", "-id", str(window or self.window), "_NET_FRAME_EXTENTS"],
                             env=self.env, capture_output=True, text=True).stdout
        if "=" not in out:
            return (0, 0, 0, 0)
        return tuple(int(v) for v in out.split("=", 1)[1].split(","))

    # --- clipboard --------------------------------------------------------
    def clipboard(self, selection="clipboard"):
        result = subprocess.run(["xclip", "-o", "-selection", selection], env=self.env,
                                capture_output=True, timeout=5)
        return result.stdout if result.returncode == 0 else None

    def set_clipboard(self, data: bytes, selection="clipboard"):
        process = subprocess.Popen(["xclip", "-i", "-selection", selection], env=self.env,
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        process.communicate(data, timeout=5)
        self.processes.append(process)

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.display, "-window", "root", path],
                       env=self.env, check=True)

    # --- tear-down --------------------------------------------------------
    def close(self):
        self._end_processes()
        if self.dbus_pid:
            try:
                os.kill(self.dbus_pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.dbus_pid = None
        shutil.rmtree(self.home, ignore_errors=True)
        if self.copies is not None:
            shutil.rmtree(self.copies, ignore_errors=True)

    def _end_processes(self):
        """Ends what this desktop started, the X server last; asked to end,
        a server removes its socket."""
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes = []


def run(namespace, **desktop_options):
    """Runs every test_* function of a test file, each on a fresh desktop."""
    only = sys.argv[1:]
    tests = [(name, f) for name, f in namespace.items()
             if name.startswith("test_") and callable(f) and (not only or name in only)]
    counts = {"passed": 0, "failed": 0, "skipped": 0}
    for name, test in tests:
        counts[run_one(name, test, getattr(test, "desktop_options", desktop_options))] += 1
    print("{passed} passed, {failed} failed, {skipped} skipped".format(**counts))
    sys.exit(1 if counts["failed"] or not tests else 0)


def run_one(name, test, desktop_options):
    """Runs one test on a desktop of its own; returns how it went."""
    started = time.monotonic()
    desktop = None
    try:
        desktop = Desktop(**desktop_options)
        test(desktop)
        print(f"PASS {name} ({time.monotonic() - started:.1f}s)", flush=True)
        return "passed"
    except Skip as reason:
        print(f"SKIP {name}: {reason}", flush=True)
        return "skipped"
    except Exception:
        print(f"FAIL {name}", flush=True)
        traceback.print_exc()
        if desktop:
            save_screen(desktop, name)
        return "failed"
    finally:
        if desktop:
            desktop.close()


def save_screen(desktop, name):
    shot = os.path.join(tempfile.gettempdir(), f"pero-e2e-{name}.png")
    try:
        desktop.screenshot(shot)
        print(f"screen at the failure: {shot}", flush=True)
    except (OSError, subprocess.CalledProcessError):
        pass


def options(**desktop_options):
    """Decorator: run this test on a desktop made with these options."""
    def decorate(test):
        test.desktop_options = desktop_options
        return test
    return decorate
