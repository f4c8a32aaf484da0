# SPDX-License-Identifier: GPL-2.0-or-later
# A wrong password: the host fails with stationctl's status 4, and the password is in no
# output, log, -vvv trace, temporary file, command line or environment.
import os

from ansible_fixture import BIN, AnsibleCase, main

STATION_PASSWORD = 'Qw7Zr9'
WRONG = 'Jm4Xv8'


class SecretTest(AnsibleCase):
    def test_wrong_password_fails_with_status_4_and_is_never_shown(self):
        station = self.station('station', STATION_PASSWORD)
        # stationctl as the module runs it, its command line and environment kept first.
        seen = os.path.join(self.dir, 'seen')
        os.makedirs(seen)
        wrapper = self.write('stationctl', '#!/bin/sh\nrun=$(ls "%s" | wc -l)\ncat /proc/$$/cmdline > "%s/$run.argv"\n'
                             'cat /proc/$$/environ > "%s/$run.environ"\nexec "%s" "$@"\n'
                             % (seen, seen, seen, os.path.join(BIN, 'stationctl')))
        os.chmod(wrapper, 0o755)
        inventory = self.write('inventory.yml', 'all:\n  hosts:\n    station:\n      ansible_connection: local\n'
                               '      line: %s\n' % station.line)
        secrets = os.path.join(self.dir, 'secrets')
        os.makedirs(secrets)
        with open(os.path.join(secrets, 'vars.yml'), 'w') as f:
            f.write('station_password: "%s"\n' % WRONG)
        play = self.playbook([('settings', '      kirsa.station.settings:\n        line: "{{ line }}"\n'
                               '        executable: %s\n        settings:\n          tx_level: 201\n'
                               '        password: "{{ station_password }}"\n        audit: "%s/audit.jsonl"\n'
                               % (wrapper, self.dir))])
        status, out, err = self.ansible_playbook(['-vvv', '-i', inventory, '-e', '@secrets/vars.yml', play])
        self.assertEqual(status, 0, out + err)
        r = self.result('station', 'settings')
        self.assertTrue(r['failed'], r)
        self.assertEqual(r['rc'], 4)
        self.assertIn('wrong password', r['msg'])
        self.assertEqual(r['result']['status'], 4)
        self.assertFalse(r['changed'])
        self.assertEqual(station.setting_commands(), ['AT******'])  # the one password tried, masked

        # Nowhere but where the test put it: ansible-playbook's output and log, the audit trail,
        # the station's log, stationctl's command lines and environments, whatever was left in
        # the temporary folders.
        self.assertIn('VALUE_SPECIFIED_IN_NO_LOG_PARAMETER', out)  # the -vvv trace shows the arguments
        for text in (out, err):
            self.assertNotIn(WRONG, text)
        for folder, _, files in os.walk(self.dir):
            if folder.startswith(secrets):
                continue
            for name in files:
                path = os.path.join(folder, name)
                if os.path.isfile(path):
                    with open(path, 'rb') as f:
                        self.assertFalse(WRONG.encode() in f.read(), 'the password is in ' + path)

        # The password went to stationctl as a file on a descriptor; the report before needed none.
        runs = sorted((f for f in os.listdir(seen) if f.endswith('.argv')), key=lambda f: int(f.split('.')[0]))
        self.assertEqual(len(runs), 2)
        arguments = []
        for run in runs:
            with open(os.path.join(seen, run), 'rb') as f:
                arguments.append(f.read().split(b'\0'))
        self.assertIn(b'report', arguments[0])
        self.assertNotIn(b'--password-file', arguments[0])
        change = arguments[-1]
        self.assertIn(b'set', change)
        self.assertIn(b'--password-file', change)
        self.assertTrue(change[change.index(b'--password-file') + 1].startswith(b'/dev/fd/'), change)


if __name__ == '__main__':
    main()
