# SPDX-License-Identifier: GPL-2.0-or-later
# What the collection's tests share: the collection built and installed into a throw-away
# Ansible home, simulated stations on ptys, silent ptys, and ansible-playbook run against them.
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.environ.get('KIRSA_SOURCE', os.path.join(os.path.dirname(__file__), '..', '..'))
BIN = os.environ.get('KIRSA_BIN', os.path.join(SOURCE, 'build', 'bin'))
PYTHON = '/usr/bin/python3'
# Lines the station gets only when a setting is sent or it is unlocked (the password, masked in
# its log as AT followed by stars).
SETTING_COMMANDS = ('ATS25=', 'AT&Y', 'AT%U', 'AT%N', 'AT+E', 'AT%A', 'AT%C', 'AT"H', 'AT&W', 'AT\\A', 'AT\\C',
                    'AT*')


class Deadline(object):
    def __init__(self, seconds):
        self.end = time.monotonic() + seconds

    def left(self):
        return max(0.0, self.end - time.monotonic())


def read_line(fd, deadline, what):
    """One line from a descriptor, waiting on it until the deadline."""
    data = b''
    while not data.endswith(b'\n'):
        ready, _, _ = select.select([fd], [], [], deadline.left())
        if not ready:
            raise AssertionError('no line from %s in time (got %r)' % (what, data))
        chunk = os.read(fd, 1)
        if not chunk:
            raise AssertionError('%s ended before a line (got %r)' % (what, data))
        data += chunk
    return data.decode().strip()


def wait_pid(pid, seconds):
    """Waits for a process that is not our child to end, on its pidfd."""
    try:
        fd = os.pidfd_open(pid)
    except ProcessLookupError:
        return True
    try:
        ready, _, _ = select.select([fd], [], [], seconds)
        return bool(ready)
    finally:
        os.close(fd)


class Station(object):
    """stationsim on a new pty, logging each command line it gets."""

    def __init__(self, folder, name, password='123456'):
        self.log = os.path.join(folder, name + '.log')
        self.process = subprocess.Popen([os.path.join(BIN, 'stationsim'), '--pty', '--log', self.log,
                                         '--password', password], stdout=subprocess.PIPE)
        self.line = read_line(self.process.stdout.fileno(), Deadline(20), 'stationsim')

    def commands(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            # "YYYY-MM-DD HH:MM:SS.mmm line", without the blanks that follow some lines
            return [entry.rstrip('\n').split(' ', 2)[2].rstrip(' ') for entry in f if entry.count(' ') >= 2]

    def setting_commands(self):
        return [c for c in self.commands() if c.startswith(SETTING_COMMANDS)]

    def stop(self):
        self.process.terminate()
        self.process.wait(20)
        self.process.stdout.close()


class SilentLine(object):
    """A pty that nobody answers on."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.line = os.ttyname(self.slave)

    def stop(self):
        os.close(self.master)
        os.close(self.slave)


class AnsibleCase(unittest.TestCase):
    """A throw-away Ansible home with the collection as ansible-galaxy builds and installs it."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='kirsa-ansible-')
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.stations = []
        home = os.path.join(self.dir, 'home')
        os.makedirs(home)
        built = os.path.join(self.dir, 'built')
        self.run_checked(['ansible-galaxy', 'collection', 'build', os.path.join(SOURCE, 'ansible'),
                          '--output-path', built])
        tarball = os.path.join(built, os.listdir(built)[0])
        self.collections = os.path.join(self.dir, 'collections')
        self.run_checked(['ansible-galaxy', 'collection', 'install', '-p', self.collections, tarball])
        self.log = os.path.join(self.dir, 'ansible.log')
        self.env = dict(os.environ, HOME=home, ANSIBLE_CONFIG=os.path.join(self.dir, 'ansible.cfg'),
                        ANSIBLE_COLLECTIONS_PATH=self.collections,
                        ANSIBLE_LOCAL_TEMP=os.path.join(self.dir, 'local-tmp'),
                        ANSIBLE_REMOTE_TEMP=os.path.join(self.dir, 'remote-tmp'), ANSIBLE_LOG_PATH=self.log,
                        ANSIBLE_NOCOLOR='1', ANSIBLE_RETRY_FILES_ENABLED='0', ANSIBLE_PYTHON_INTERPRETER=PYTHON,
                        ANSIBLE_HOST_KEY_CHECKING='1', XDG_STATE_HOME=os.path.join(self.dir, 'state'))
        for k in ('STATION_PASSWORD', 'ANSIBLE_VAULT_PASSWORD_FILE', 'COM1', 'COM2', 'COM3', 'COM4'):
            self.env.pop(k, None)
        with open(self.env['ANSIBLE_CONFIG'], 'w') as f:
            f.write('[defaults]\nforks = 8\n')
        self.results = os.path.join(self.dir, 'results')
        os.makedirs(self.results)

    def run_checked(self, command):
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout.decode())

    def station(self, name, password='123456'):
        s = Station(self.dir, name, password)
        self.addCleanup(s.stop)
        return s

    def silent_line(self):
        s = SilentLine()
        self.addCleanup(s.stop)
        return s

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, 'w') as f:
            f.write(text)
        return path

    def local_inventory(self, lines):
        """An inventory of hosts on the local connection, each with its station's line."""
        hosts = ''.join('    %s:\n      line: %s\n' % (name, line) for name, line in lines.items())
        return self.write('inventory.yml', 'all:\n  vars:\n    ansible_connection: local\n'
                          '    stationctl: %s\n  hosts:\n%s' % (os.path.join(BIN, 'stationctl'), hosts))

    def playbook(self, tasks):
        """A play on every host: each task registered and kept, failed or not, in
        results/HOST.NAME.json."""
        body = ''
        for name, task in tasks:
            body += '    - name: %s\n      ignore_errors: true\n      register: %s\n%s' % (name, name, task)
            body += ('    - name: keep %s\n      ansible.builtin.copy:\n'
                     '        content: "{{ %s | to_json }}"\n        dest: "%s/{{ inventory_hostname }}.%s.json"\n'
                     '      delegate_to: localhost\n      check_mode: false\n      diff: false\n'
                     '      changed_when: false\n') % (
                         name, name, self.results, name)
        return self.write('play.yml', '- hosts: all\n  gather_facts: false\n  tasks:\n' + body)

    def result(self, host, name):
        with open(os.path.join(self.results, '%s.%s.json' % (host, name))) as f:
            return json.load(f)

    def clear_results(self):
        for f in os.listdir(self.results):
            os.unlink(os.path.join(self.results, f))

    def ansible_playbook(self, arguments, timeout=600, prefix=()):
        """ansible-playbook with the arguments; its status and what it printed."""
        done = subprocess.run(list(prefix) + ['ansible-playbook'] + list(arguments), cwd=self.dir, env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        return done.returncode, done.stdout.decode(), done.stderr.decode()


def main():
    """Runs the tests of the calling file: status 77 (CTest's skip) when every one was skipped."""
    program = unittest.main(verbosity=2, exit=False)
    r = program.result
    if r.testsRun and len(r.skipped) == r.testsRun:
        sys.exit(77)
    sys.exit(0 if r.wasSuccessful() else 1)
