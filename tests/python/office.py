"""LibreOffice as a judge, called in one way that survives its first start on a fresh profile."""
import os
import shutil
import subprocess

import pytest


def soffice():
    """The LibreOffice program; skips the test, naming it, when it is not installed."""
    path = shutil.which("soffice") or shutil.which("libreoffice")
    if not path:
        pytest.skip("LibreOffice (soffice) not installed")
    return path


def soffice_convert(files, target, outdir, profile_dir, timeout=300, env=None, cwd=None, tries=3):
    """Converts `files` with LibreOffice to `target` (a --convert-to value) into `outdir`, on a
    profile made in `profile_dir`. A first start on a fresh profile may only create the profile
    and exit, and a start may lose a race with another instance, so a call that fails or makes
    nothing is tried again, up to `tries` times. Fails the test with what LibreOffice said at
    each try; which outputs exist is the caller's to judge."""
    exe = soffice()
    ext = target.split(":")[0]
    made = [os.path.join(str(outdir), os.path.splitext(os.path.basename(str(f)))[0] + "." + ext) for f in files]
    said = []
    for attempt in range(1, tries + 1):
        r = subprocess.run([exe, "-env:UserInstallation=file://%s/profile" % profile_dir, "--headless",
                            "--norestore", "--convert-to", target, "--outdir", str(outdir)]
                           + [str(f) for f in files],
                           capture_output=True, text=True, timeout=timeout, env=env, cwd=cwd)
        if r.returncode == 0 and any(os.path.exists(m) for m in made):
            return
        said.append("try %d: exit %d\n%s%s" % (attempt, r.returncode, r.stdout[-2000:], r.stderr[-2000:]))
    pytest.fail("LibreOffice converted nothing:\n" + "\n".join(said))
