# SPDX-License-Identifier: GPL-2.0-or-later
# Ctrl-C in the middle of a change: the play stops, and the station is left as stationctl
# leaves it on a signal (the command being sent finished, nothing more sent, the station let
# go, the change in the audit trail).
import json
import os
import signal
import subprocess

from ansible_fixture import BIN, AnsibleCase, Deadline, main, read_line, wait_pid


class InterruptTest(AnsibleCase):
    def test_ctrl_c_lets_the_station_go_and_audits_it(self):
        station = self.station('station')
        pids = os.path.join(self.dir, 'pids')
        fifo = os.path.join(self.dir, 'progress')
        os.mkfifo(fifo)
        # Read and written here too, so that it never reads as ended between two runs.
        progress = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
        self.addCleanup(os.close, progress)
        wrapper = self.write('stationctl', '#!/bin/sh\necho $$ >> "%s"\nexec 9>"%s"\nexec "%s" --progress-fd 9 "$@"\n'
                             % (pids, fifo, os.path.join(BIN, 'stationctl')))
        os.chmod(wrapper, 0o755)
        inventory = self.write('inventory.yml', 'all:\n  hosts:\n    station:\n      ansible_connection: local\n'
                               '      line: %s\n' % station.line)
        audit = os.path.join(self.dir, 'audit.jsonl')
        play = self.write('play.yml', '- hosts: all\n  gather_facts: false\n  tasks:\n'
                          '    - kirsa.station.settings:\n        line: "{{ line }}"\n        executable: %s\n'
                          '        settings:\n          tx_level: 201\n          gain_level: 90\n'
                          '        password: "123456"\n        audit: %s\n' % (wrapper, audit))
        playbook = subprocess.Popen(['ansible-playbook', '-i', inventory, play], cwd=self.dir, env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(playbook.wait, 60)
        steps = []
        deadline = Deadline(300)
        while not steps or steps[-1] != 'setting tx_level':
            steps.append(read_line(progress, deadline, 'stationctl --progress-fd').split('\t')[0])
        # As a terminal's Ctrl-C: SIGINT to every process of the play's process group.
        os.killpg(playbook.pid, signal.SIGINT)
        self.assertNotEqual(playbook.wait(60), 0)
        with open(pids) as f:
            stationctl = int(f.read().split()[-1])
        self.assertTrue(wait_pid(stationctl, 120), 'stationctl still runs')

        while steps[-1] != 'done':
            steps.append(read_line(progress, Deadline(5), 'stationctl --progress-fd').split('\t')[0])
        self.assertIn('releasing COM1', steps[steps.index('setting tx_level'):])
        self.assertNotIn('setting gain_level', steps)
        commands = station.commands()
        self.assertIn('ATS25=201', commands)
        self.assertFalse([c for c in commands if c.startswith('AT%N')], commands)
        self.assertEqual(commands[-1], 'ATZ1')  # let go as the console leaves it
        with open(audit) as f:
            trail = [json.loads(line) for line in f]
        self.assertEqual([(e['setting'], e['new']) for e in trail], [('tx_level', 201)])
        self.assertIn(trail[0]['outcome'], ('confirmed', 'stored', 'interrupted'))


if __name__ == '__main__':
    main()
