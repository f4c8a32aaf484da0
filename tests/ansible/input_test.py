# SPDX-License-Identifier: GPL-2.0-or-later
# Settings and profiles the module refuses before it runs stationctl at all, each with its
# reason, and the station never called.
import json
import os

from ansible_fixture import AnsibleCase, main

# (the module's options besides line and executable, the end of the message it fails with)
CASES = [
    ({'settings': {'tx_level': 256}}, "tx_level takes 0 to 255, not '256'"),
    ({'settings': {'aon': 'maybe'}}, "aon takes on or off, not 'maybe'"),
    ({'settings': {'iv_number': True}}, "iv_number takes a number, not 'True'"),
    ({'settings': {'power': 3}}, "unknown key 'power' (the keys are iv_number, aon, channel_0, "),
    ({'profile': 'bad.profile'}, "bad.profile:3: expected 'key = value'"),
    ({'profile': 'twice.profile'}, "twice.profile:2: repeated key 'gain_level'"),
    ({'profile': 'none.profile'}, 'none.profile: No such file or directory'),
    ({'settings': {'tx_level': 1}, 'profile': 'bad.profile'}, 'parameters are mutually exclusive: settings|profile'),
]


class InputTest(AnsibleCase):
    def test_wrong_settings_fail_before_stationctl_runs(self):
        self.write('bad.profile', '# a profile\ntx_level = 200\ngain_level 90\n')
        self.write('twice.profile', '\ufeffgain_level = 90\ngain_level = 91\n')
        ran = os.path.join(self.dir, 'ran')
        wrapper = self.write('stationctl', '#!/bin/sh\ntouch "%s"\nexit 1\n' % ran)
        os.chmod(wrapper, 0o755)
        hosts = {}
        for i, (options, _) in enumerate(CASES):
            case = dict(options, line='/dev/null', executable=wrapper)
            if 'profile' in case:
                case['profile'] = os.path.join(self.dir, case['profile'])
            hosts['case%d' % i] = {'ansible_connection': 'local', 'case': case}
        inventory = self.write('inventory.json', json.dumps({'all': {'hosts': hosts}}))
        play = self.playbook([('outcome', '      kirsa.station.settings:\n      args: "{{ case }}"\n')])
        status, out, err = self.ansible_playbook(['-i', inventory, play])
        self.assertEqual(status, 0, out + err)
        for i, (options, message) in enumerate(CASES):
            r = self.result('case%d' % i, 'outcome')
            self.assertTrue(r.get('failed'), (options, r))
            self.assertIn(message, r['msg'])
        self.assertFalse(os.path.exists(ran), 'stationctl was run')


if __name__ == '__main__':
    main()
