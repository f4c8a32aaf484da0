# SPDX-License-Identifier: GPL-2.0-or-later
# Running stationctl for a module: its command line, the password on a descriptor, the signals
# passed on, and the schema-1 JSON object it prints.
from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os
import signal
import subprocess
import tempfile

# The options every module of the collection takes (plugins/doc_fragments/stationctl.py
# documents them).
COMMON_ARGUMENT_SPEC = dict(
    line=dict(type='str'),
    executable=dict(type='path'),
)

# What ends stationctl cleanly: the line being sent is finished and the station let go. The
# module passes each one on, so that a play stopped with Ctrl-C leaves the station as
# stationctl leaves it.
PASSED_ON = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT)


class StationctlRun(object):
    """The outcome of one stationctl run: its exit status, the JSON object it printed (None
    when it printed none), the reason of a failure (its last line on standard error) and its
    warnings."""

    def __init__(self, status, result, reason, warnings):
        self.status = status
        self.result = result
        self.reason = reason
        self.warnings = warnings


def _password_descriptor(password, tmpdir):
    """A descriptor, at offset 0, of a file that only this process and its child can open,
    holding the password's line: a file in memory, or else a 0600 file removed at once."""
    data = password.encode('utf-8') + b'\n'
    try:
        fd = os.memfd_create('station-password', os.MFD_CLOEXEC)
        os.fchmod(fd, 0o600)
    except (AttributeError, OSError):
        fd, path = tempfile.mkstemp(dir=tmpdir)
        os.unlink(path)
    try:
        written = 0
        while written < len(data):
            written += os.write(fd, data[written:])
        os.lseek(fd, 0, os.SEEK_SET)
    except OSError:
        os.close(fd)
        raise
    return fd


def _last_line(text):
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else ''


def run_stationctl(module, arguments, password=None):
    """Runs stationctl --json with the module's line and the arguments (the command and what
    follows it), the password (when given) read from an inherited descriptor."""
    executable = module.params['executable'] or module.get_bin_path('stationctl', required=True)
    command = [executable]
    if module.params['line'] is not None:
        command += ['--line', module.params['line']]
    # STATION_PASSWORD is never handed down: the password comes from the module's options,
    # and a process's environment is there for its owner to list.
    environment = dict((k, v) for k, v in os.environ.items() if k != 'STATION_PASSWORD')
    pass_fds = ()
    if password is not None:
        fd = _password_descriptor(password, module.tmpdir)
        command += ['--password-file', '/dev/fd/%d' % fd]
        pass_fds = (fd,)
    command += ['--json'] + list(arguments)
    try:
        # A session of its own: no terminal to ask a password on, and no Ctrl-C of its own
        # (a second one would end it at once); the module passes on the one it gets.
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=environment, pass_fds=pass_fds,
                                   start_new_session=True)
    except OSError as e:
        for fd in pass_fds:
            os.close(fd)
        module.fail_json(msg='cannot run %s: %s' % (executable, e.strerror), rc=None)
    for fd in pass_fds:
        os.close(fd)

    def pass_on(signum, frame):
        if process.returncode is None:
            process.send_signal(signum)

    previous = dict((s, signal.signal(s, pass_on)) for s in PASSED_ON)
    try:
        out, err = process.communicate()
    finally:
        for s, handler in previous.items():
            signal.signal(s, handler)
    status = process.returncode if process.returncode >= 0 else 128 - process.returncode
    out = out.decode('utf-8', 'replace')
    err = err.decode('utf-8', 'replace')
    result = None
    line = _last_line(out)
    if line:
        try:
            result = json.loads(line)
        except ValueError:
            result = None
        if not isinstance(result, dict) or result.get('schema') != 1:
            module.fail_json(msg='stationctl printed no JSON object of schema 1', rc=status, stdout=out, stderr=err)
    warnings = [line[len('stationctl: '):] for line in err.splitlines() if line.startswith('stationctl: warning:')]
    reason = _last_line(err) if status != 0 else ''
    return StationctlRun(status, result, reason, warnings)
