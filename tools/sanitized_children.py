"""A pytest plugin for the sanitized run of the Python suite (tools/sanitize.sh loads it).

The sanitizer's runtime is preloaded into the interpreter so that the sanitized module can load.
Child processes inherit the preload: Python children need it (they import the module), but the
outside tools that judge the output (TeX, groff, PHP, LibreOffice, Java) must run as they are,
or their own faults are reported as ours and some refuse to start."""
import os
import subprocess
import sys

_PRELOAD = os.environ.pop("LD_PRELOAD", "")
_popen_init = subprocess.Popen.__init__


def _is_python(args, executable):
    prog = executable or (args.split()[0] if isinstance(args, str) and args.split() else
                          (args[0] if isinstance(args, (list, tuple)) and args else ""))
    prog = os.fspath(prog)
    return prog == sys.executable or os.path.basename(prog).startswith("python")


def _init(self, args, *rest, **kwargs):
    if _PRELOAD and _is_python(args, kwargs.get("executable")):
        env = dict(os.environ if kwargs.get("env") is None else kwargs["env"])
        env["LD_PRELOAD"] = _PRELOAD
        kwargs["env"] = env
    _popen_init(self, args, *rest, **kwargs)


subprocess.Popen.__init__ = _init
