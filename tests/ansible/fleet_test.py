# SPDX-License-Identifier: GPL-2.0-or-later
# Three stations and a silent line on the local connection: the report of each, the settings
# in check mode with a diff, then for real, then again with nothing to change.
import re

from ansible_fixture import AnsibleCase, main

REPORT = ('report', '      kirsa.station.report:\n        line: "{{ line }}"\n        executable: "{{ stationctl }}"\n')
SETTINGS = ('settings', '      kirsa.station.settings:\n        line: "{{ line }}"\n'
            '        executable: "{{ stationctl }}"\n'
            '        settings:\n          tx_level: 200\n          aon: on\n          gain_level: 100\n'
            '        password: "{{ station_password }}"\n'
            '        audit: "{{ playbook_dir }}/{{ inventory_hostname }}.audit"\n')
STATIONS = ('north', 'south', 'east')


def recap(output):
    """PLAY RECAP's counts per host."""
    counts = {}
    for host, fields in re.findall(r'^(\S+)\s+:\s+(ok=.*)$', output, re.M):
        counts[host] = dict((k, int(v)) for k, v in re.findall(r'(\w+)=(\d+)', fields))
    return counts


class FleetTest(AnsibleCase):
    def test_report_check_apply_and_again(self):
        stations = dict((name, self.station(name)) for name in STATIONS)
        lines = dict((name, s.line) for name, s in stations.items())
        lines['quiet'] = self.silent_line().line
        inventory = self.local_inventory(lines)
        self.write('vars.yml', 'station_password: "123456"\n')
        play = self.playbook([REPORT, SETTINGS])

        # Check mode with a diff: every report read, the silent line's host failed alone, and
        # what would change shown while nothing is sent.
        status, out, err = self.ansible_playbook(['-i', inventory, '-e', '@vars.yml', '--check', '--diff', play])
        self.assertEqual(status, 0, out + err)  # the failures were ignored, to keep them
        for name in STATIONS:
            r = self.result(name, 'report')
            self.assertFalse(r.get('failed'), r)
            self.assertEqual(r['rc'], 0)
            self.assertEqual(r['report']['schema'], 1)
            self.assertEqual(r['report']['serial_number'], '004217')
            self.assertEqual(r['report']['tx_level'], 128)
            s = self.result(name, 'settings')
            self.assertTrue(s['changed'], s)
            self.assertEqual(s['differ'], ['aon', 'tx_level'])
            self.assertEqual(s['before'], {'aon': 'off', 'tx_level': '128', 'gain_level': '100'})
            self.assertEqual(s['after'], {'aon': 'on', 'tx_level': '200', 'gain_level': '100'})
            self.assertEqual(stations[name].setting_commands(), [])
        quiet = self.result('quiet', 'report')
        self.assertTrue(quiet['failed'])
        self.assertEqual(quiet['rc'], 2)
        self.assertEqual(quiet['msg'], 'stationctl: no station found on COM1 (%s)' % lines['quiet'])
        for line in ('-aon = off', '+aon = on', '-tx_level = 128', '+tx_level = 200', ' gain_level = 100'):
            self.assertIn('\n' + line + '\n', out)
        self.assertEqual(recap(out)['quiet']['ignored'], 2)

        # For real: two keys change on each station; the silent one fails again, alone.
        self.clear_results()
        status, out, err = self.ansible_playbook(['-i', inventory, '-e', '@vars.yml', play])
        self.assertEqual(status, 0, out + err)
        counts = recap(out)
        for name in STATIONS:
            s = self.result(name, 'settings')
            self.assertTrue(s['changed'], s)
            self.assertFalse(s.get('failed'), s)
            self.assertEqual(s['taken'], ['aon', 'tx_level'])
            self.assertEqual(s['sent'], [])
            self.assertEqual(s['rc'], 0)
            self.assertEqual(counts[name]['changed'], 1)
            sent = stations[name].setting_commands()
            self.assertIn('ATS25=200', sent)
            self.assertIn('AT&Y1', sent)
            self.assertFalse([c for c in sent if c.startswith('AT%N')], sent)  # the gain was right already
        self.assertTrue(self.result('quiet', 'settings')['failed'])
        self.assertEqual(counts['quiet']['changed'], 0)

        # Once more: nothing differs, every station ok, nothing sent.
        self.clear_results()
        before = dict((name, len(s.setting_commands())) for name, s in stations.items())
        status, out, err = self.ansible_playbook(['-i', inventory, '-e', '@vars.yml', '--limit', ','.join(STATIONS),
                                                  play])
        self.assertEqual(status, 0, out + err)
        counts = recap(out)
        for name in STATIONS:
            s = self.result(name, 'settings')
            self.assertFalse(s['changed'], s)
            self.assertEqual(s['differ'], [])
            self.assertEqual(counts[name]['changed'], 0)
            self.assertEqual(counts[name]['failed'], 0)
            self.assertEqual(len(stations[name].setting_commands()), before[name])


if __name__ == '__main__':
    main()
