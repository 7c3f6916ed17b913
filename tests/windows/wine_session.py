"""What the tests of the Windows program stand on: an Xvfb with a window manager, a Wine
prefix of the case's own (a copy of one made once), the program started in it, its
windows read through X, and its controls read and set from beside it by a probe in the
same prefix, through the window calls a Windows tool would use."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import types

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "x11"))

from Xlib import X  # noqa: E402

from x11session import (  # noqa: E402
    check,
    DesktopSession,
    run_checked,
    spawn,
    stop_group,
    stop_process,
    wait_until,
    Window,
    XServer,
)

SOURCE_TREE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
WINE_RUN = os.path.join(SOURCE_TREE, "scripts", "wine-run")
# Wine's start-up alone takes seconds on a loaded machine; every wait below allows for it.
START_TIMEOUT = 60
# Waits for the program's answer to a click or a close; Wine on a loaded machine is slow.
ANSWER_TIMEOUT = 30
# Where the label that shows the status sits.
STATUS_LABEL = (168, 80)


def make_base_prefix(base):
    """The prefix that every case copies, made once; runs that start together wait for the
    one making it (wine-run locks). Its home is a folder of its own, so that the shell
    folders Wine links into a home point nowhere a case writes."""
    home = base + ".home"
    os.makedirs(home, exist_ok=True)
    subprocess.run([WINE_RUN, "--prefix", base, "--init"], check=True, timeout=600,
                   env=dict(os.environ, HOME=home))


def copy_prefix(base, prefix):
    """A prefix of the case's own. The system's libraries, which nothing writes, are hard
    links to the base's; the registry and the user's folders are copies."""
    shared = os.path.join(base, "drive_c", "windows", "system32")

    def link_or_copy(source, target):
        if os.path.commonpath([source, shared]) == shared:
            try:
                os.link(source, target)
                return target
            except OSError:
                pass
        return shutil.copy2(source, target)

    shutil.copytree(base, prefix, symlinks=True, copy_function=link_or_copy,
                    ignore=shutil.ignore_patterns("*.lock"))
    # The shell folders Wine links to the base's home become folders of this prefix.
    users = os.path.join(prefix, "drive_c", "users")
    for user in os.listdir(users):
        for name in os.listdir(os.path.join(users, user)):
            path = os.path.join(users, user, name)
            if os.path.islink(path):
                os.unlink(path)
                os.makedirs(path)


class WineWindows:
    """The program's two X windows as a task bar sees them: the form, which Wine frames and
    keeps off the task bar (it is owned), and the application window, 1 x 1 pixel on X,
    whose text is the task-bar button's. Read as TaskbarWatch reads a Linux window."""

    def __init__(self, form, application):
        self.form = form
        self.application = application

    def caption(self):
        return self.form.caption()

    def wm_name(self):
        return self.form.wm_name()

    def icon_name(self):
        return self.application.caption()


class WineSession:
    """One Windows program under Wine on its own X server, in its own prefix."""

    def __init__(self, options, server=None, program_args=(), start=True):
        self.options = options
        self._start = start
        self.server = server
        self.program_args = list(program_args)
        self.folder = tempfile.mkdtemp(prefix="zelk-wine-")
        self.prefix = os.path.join(self.folder, "prefix")
        os.makedirs(self.home)
        self.xserver = None
        self.xdisplay = None
        self._window_manager = None
        self.program = None
        self._program_log = None
        self.windows = None

    def __enter__(self):
        try:
            make_base_prefix(self.options.base_prefix)
            copy_prefix(self.options.base_prefix, self.prefix)
            users = os.path.join(self.prefix, "drive_c", "users")
            self.user = next(name for name in sorted(os.listdir(users)) if name != "Public")
            self.desktop = os.path.join(users, self.user, "Desktop")
            from Xlib import display
            self.xserver = XServer(os.path.join(self.folder, "xvfb.log"))
            self.xdisplay = display.Display(self.xserver.name)
            self._start_window_manager()
            if self._start:
                self.start_program()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def _start_window_manager(self):
        log = open(os.path.join(self.folder, "openbox.log"), "wb")
        self._window_manager = subprocess.Popen(
            ["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=self.xserver.name),
            stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            start_new_session=True)
        log.close()
        # Openbox takes windows only once it frames them; the session's probe tells when.
        DesktopSession._wait_for_window_manager(
            types.SimpleNamespace(display_name=self.xserver.name))

    @property
    def environment(self):
        env = {key: value for key, value in os.environ.items()
               if not key.lower().endswith("_proxy")}
        # Wine's WinInet takes a proxy from http_proxy, and a display from DISPLAY.
        env.update(WINEPREFIX=self.prefix, DISPLAY=self.xserver.name, LC_ALL="C.UTF-8", LANG="C.UTF-8",
                   HOME=self.home)
        return env

    def start_program(self, args=None):
        """Starts the program (again, after the earlier one ended) and waits for its form."""
        check(self.program is None or self.program.poll() is not None,
              "the earlier program still runs")
        if self._program_log:
            self._program_log.close()
        self._program_log = open(os.path.join(self.folder, "program.log"), "ab")
        # wine-run ends in exec, and so does wine: the process is the program's own.
        self.program = spawn([WINE_RUN, "--prefix", self.prefix, self.options.program,
                              *(self.program_args if args is None else args)],
                             env=self.environment, cwd=self.folder, stdout=self._program_log,
                             stderr=subprocess.STDOUT)
        if args is None:
            self.windows = wait_until(self._find_windows, START_TIMEOUT, "the main window to show",
                                      interval=0.05)

    def _find_windows(self):
        check(self.program.poll() is None,
              f"the program ended at start with exit code {self.program.returncode}")
        form = application = None
        for window in self.program_windows():
            transient = window.get_wm_transient_for()
            geometry = window.get_geometry()
            if transient is None and (geometry.width, geometry.height) == (1, 1):
                application = window
            elif transient is not None and geometry.width > 1:
                form = window
        if form is None or application is None:
            return None
        # Wine maps the form before its children are all made: the probe waits for them.
        if not any(line[0] == "child" for line in self.probe("list", check_code=False)):
            return None
        return WineWindows(Window(self.xdisplay, form, self.xserver.name),
                           Window(self.xdisplay, application, self.xserver.name))

    def program_windows(self, pid=None):
        """The viewable X windows of the program, or of another process: the window
        manager puts each in a frame, or none for a window it does not manage."""
        root = self.xdisplay.screen().root
        pid_atom = self.xdisplay.intern_atom("_NET_WM_PID")
        found = []
        try:
            frames = root.query_tree().children
        except Exception:
            return []
        for frame in frames:
            try:
                candidates = [frame, *frame.query_tree().children]
            except Exception:
                continue
            for child in candidates:
                try:
                    owner = child.get_full_property(pid_atom, X.AnyPropertyType)
                    if (owner is not None and owner.value[0] == (pid or self.program.pid)
                            and child.get_attributes().map_state == X.IsViewable):
                        found.append(child)
                except Exception:
                    continue
        return found

    def probe(self, *args, check_code=True):
        """The probe's lines, each split into its fields."""
        result = subprocess.run([WINE_RUN, "--prefix", self.prefix, self.options.probe, *args],
                                env=self.environment, capture_output=True, timeout=START_TIMEOUT,
                                check=False)
        if check_code:
            check(result.returncode == 0,
                  f"probe {args} ended with {result.returncode}: {result.stderr[-2000:]!r}")
        return [_unescape_fields(line) for line in result.stdout.decode().splitlines() if line]

    def controls(self):
        """The form as the probe reads it: (form fields, application text, children)."""
        lines = self.probe("list")
        form = next(line for line in lines if line[0] == "form")
        application = [line[1] for line in lines if line[0] == "application"]
        children = [line[1:] for line in lines if line[0] == "child"]
        return form, application, children

    def control_text(self, window_class, index=0):
        return [child for child in self.controls()[2] if child[0] == window_class][index][-1]

    def set_text(self, window_class, index, text):
        self.probe("settext", window_class, str(index), text)

    def text_at(self, left, top):
        """The text of the form's control whose corner is at (left, top)."""
        for child in self.controls()[2]:
            if (int(child[1]), int(child[2])) == (left, top):
                return child[-1]
        check(False, f"no control at {left},{top}")

    def status(self):
        return self.text_at(*STATUS_LABEL)

    @property
    def window(self):
        """The form, as the helpers of the Linux tests drive a window."""
        return self.windows.form

    @property
    def home(self):
        return os.path.join(self.folder, "home")

    def click(self, position):
        self.windows.form.click(position)

    def wait_for_exit(self, timeout, what):
        try:
            return self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            check(False, f"the program still runs {timeout} s after {what}")

    def windows_path(self, path):
        """A path of the Linux side as the program names it, through Wine's drive Z:."""
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def __exit__(self, *exc):
        if self.program is not None:
            stop_process(self.program)
            self._program_log.close()
        if os.path.isdir(self.prefix):
            # The prefix's wineserver and whatever Wine started in it (its desktop process).
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=self.prefix),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30,
                           check=False)
        if self.xdisplay is not None:
            try:
                self.xdisplay.close()
            except Exception:
                pass
        if self._window_manager is not None:
            stop_group(self._window_manager)
        if self.xserver is not None:
            self.xserver.stop()
        if exc[0] is not None:
            self._dump_logs()
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def _dump_logs(self):
        for name in ("program.log", "openbox.log", "xvfb.log"):
            path = os.path.join(self.folder, name)
            if os.path.exists(path):
                with open(path, "rb") as log:
                    tail = log.read()[-4000:].decode("utf-8", "replace").strip()
                if tail:
                    print(f"--- {name} ---\n{tail}", file=sys.stderr)


def wait_for(predicate, timeout, what, interval=0.05):
    """wait_until at a pace that suits looks that start a Wine process or read a file
    whole: a tight loop of them would load the machine it waits on."""
    return wait_until(predicate, timeout, what, interval=interval)


def file_bytes(path):
    try:
        with open(path, "rb") as data:
            return data.read()
    except FileNotFoundError:
        return None


def close(session, what, timeout=ANSWER_TIMEOUT):
    """Closes the window as its close box does; the program then ends cleanly."""
    session.windows.form.send_close()
    code = session.wait_for_exit(timeout, what)
    check(code == 0, f"the program ended with exit code {code} after {what}")


def wine_case_main(doc, cases):
    """What each script's command line does: the programs, the base prefix, --case NAME."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    for option in ("--program", "--probe", "--drag-source", "--base-prefix"):
        parser.add_argument(option, required=True)
    parser.add_argument("--case", choices=sorted(cases), required=True)
    options = parser.parse_args()
    for name in ("program", "probe", "drag_source", "base_prefix"):
        setattr(options, name, os.path.abspath(getattr(options, name)))
    return run_checked(lambda: cases[options.case](options),
                       tools=("Xvfb", "openbox", "xdotool", "wine", "wineserver"),
                       installer="scripts/install-deps-windows")


def _unescape_fields(line):
    fields = []
    for field in line.split("\t"):
        out, escaped = [], False
        for c in field:
            if escaped:
                out.append({"t": "\t", "n": "\n", "r": "\r"}.get(c, c))
                escaped = False
            elif c == "\\":
                escaped = True
            else:
                out.append(c)
        fields.append("".join(out))
    return fields


