# SPDX-License-Identifier: GPL-2.0-or-later
# kirsa.station.settings: makes a station's settings those wanted, through stationctl.
from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: settings
short_description: Give a Kirsa station the settings wanted
version_added: 1.0.0
description:
  - Reads the report of the station on C(line) (C(stationctl --json report)) and compares the wanted
    settings with it. When they all match, nothing more is done and the task is C(ok).
  - Otherwise runs C(stationctl --json set) (for C(settings)) or C(stationctl --json apply) (for C(profile)),
    which unlocks the station, sends only the commands whose values differ, as the console sends them,
    reads the report again and checks every value, writing each change to the audit trail.
  - C(changed) is true when the station took a change. A setting the station confirmed but no report
    could check (the AON number, which the report never shows, or a run cut short before the check) is
    returned in C(sent) and said in a warning.
  - A station that cannot be reached, refuses the password or does not take a value fails its host,
    with C(stationctl)'s reason as C(msg) and its exit status as C(rc); the other hosts go on.
author:
  - Kirsa station maintainers (@kirsa-station)
extends_documentation_fragment:
  - kirsa.station.stationctl
  - ansible.builtin.action_common_attributes
options:
  settings:
    description:
      - The settings wanted, by the keys of C(stationctl set) and of a profile; keys left out are not
        touched.
      - C(iv_number) and C(aon_number) take 0 to 999; C(aon) takes C(on) or C(off) (YAML's booleans too);
        C(channel_0) to C(channel_15) take 0 (empty) or a channel that one of the console's trunk commands
        puts at that position; C(tx_level), C(detect_level) and C(gain_level) take 0 to 255.
      - The channel positions' rule is checked by C(stationctl) when the settings are sent, before any of
        them is; in check mode they are compared as they are.
    type: dict
  profile:
    description:
      - A profile file on the host the module runs on (C(key = value) lines, as C(stationctl save) writes
        them), applied with C(stationctl apply).
    type: path
  password:
    description:
      - The station's password, needed only when something differs.
      - It is handed to C(stationctl) in a file in memory on an inherited descriptor, never on a command line
        or in an environment; it is never logged.
    type: str
  password_file:
    description:
      - A file on the host the module runs on whose first line is the station's password
        (C(stationctl --password-file)); a file that others can read is used with a warning.
    type: path
  audit:
    description:
      - The audit trail on the host the module runs on (C(stationctl --audit)), one JSON line per change.
      - By default C(stationctl)'s own, C($XDG_STATE_HOME/stationctl/audit.jsonl) of the remote user.
    type: path
notes:
  - Without C(password) or C(password_file) a station whose settings differ fails with status 1 (nothing
    is asked on a terminal, and C(STATION_PASSWORD) is not passed on to C(stationctl)).
  - With the C(ssh) connection, Ansible's pipelining (C(pipelining = true) in C(ansible.cfg)) keeps the
    module's arguments, the password among them, off the managed host's disk; without it they are in a
    file of the remote user's temporary directory (mode 0600) while the task runs.
attributes:
  check_mode:
    support: full
    details: Reads the report, returns what would change and sends nothing.
  diff_mode:
    support: full
    details: The wanted settings as the report showed them before and as they are after, one C(key = value) line each.
  platform:
    platforms: posix
seealso:
  - module: kirsa.station.report
'''

EXAMPLES = r'''
- name: Transmit level 200 and AON on
  kirsa.station.settings:
    line: /dev/ttyUSB0
    settings:
      tx_level: 200
      aon: 'on'
    password: "{{ station_password }}"

- name: The site's profile, with the password from a file on the managed host and a trail of its own
  kirsa.station.settings:
    line: /dev/ttyUSB1
    profile: /etc/kirsa/good.profile
    password_file: /etc/kirsa/station.pw
    audit: /var/log/kirsa/audit.jsonl

- name: A station behind a terminal server, run from the controller
  kirsa.station.settings:
    line: tcp:ts1.site2.example:4001
    settings:
      gain_level: 90
    password: "{{ vault_station_password }}"
  delegate_to: localhost

- name: What would change, without sending anything
  kirsa.station.settings:
    line: /dev/ttyUSB0
    profile: /etc/kirsa/good.profile
  check_mode: true
  diff: true
  register: would
'''

RETURN = r'''
differ:
  description:
    - The wanted settings that the report before the run did not show (in check mode, those that would be sent),
      in the order they are sent.
  returned: success
  type: list
  elements: str
  sample: [aon, tx_level]
taken:
  description: The settings the station confirmed and its report afterwards showed taken (C(changed) of C(stationctl)'s result).
  returned: when something differed and not in check mode
  type: list
  elements: str
  sample: [aon, tx_level]
sent:
  description:
    - The settings the station confirmed with Ok that no report checked (the AON number, or a run cut short
      before the check).
  returned: when something differed and not in check mode
  type: list
  elements: str
  sample: [aon_number]
failed:
  description: The settings the station did not confirm, that a signal cut short or that it did not take.
  returned: when something differed and not in check mode
  type: list
  elements: str
  sample: []
before:
  description: The wanted settings' values in the report before the run (null where the report does not show one).
  returned: success
  type: dict
  sample: {aon: 'off', tx_level: '128'}
after:
  description: The wanted settings' values after the run (in check mode, after it would have run), as far as the station took them.
  returned: success
  type: dict
  sample: {aon: 'on', tx_level: '200'}
report:
  description: The station's report before the run, as M(kirsa.station.report) returns it.
  returned: when the station was reached
  type: dict
result:
  description: C(stationctl)'s own JSON object of C(set) or C(apply) (schema 1's C(change)).
  returned: when something differed and not in check mode
  type: dict
  sample: {schema: 1, status: 0, changed: [aon, tx_level], sent: [], failed: []}
rc:
  description:
    - C(stationctl)'s exit status; 2 no station, 3 a command not confirmed or a value not taken, 4 wrong password,
      5 the audit trail could not be written, 128+n ended by signal n.
  returned: always
  type: int
  sample: 0
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kirsa.station.plugins.module_utils.stationctl import COMMON_ARGUMENT_SPEC, run_stationctl
from ansible_collections.kirsa.station.plugins.module_utils.profile import (
    WantedError, differing, from_profile, from_settings, reported_text, settings_text)


def diff_of(module, before, after):
    station = module.params['line'] or 'COM1-COM4'
    return dict(before=settings_text(before), after=settings_text(after),
                before_header='%s (its report)' % station, after_header=station)


def main():
    options = dict(COMMON_ARGUMENT_SPEC)
    options.update(
        settings=dict(type='dict'),
        profile=dict(type='path'),
        password=dict(type='str', no_log=True),
        password_file=dict(type='path', no_log=False),
        audit=dict(type='path'),
    )
    module = AnsibleModule(argument_spec=options, supports_check_mode=True,
                           mutually_exclusive=[('settings', 'profile'), ('password', 'password_file')],
                           required_one_of=[('settings', 'profile')])
    p = module.params
    try:
        wanted = from_settings(p['settings']) if p['settings'] is not None else from_profile(p['profile'])
    except WantedError as e:
        module.fail_json(msg=str(e), rc=1)

    read = run_stationctl(module, ['report'])
    for warning in read.warnings:
        module.warn(warning)
    if read.status != 0 or read.result is None:
        module.fail_json(msg=read.reason or 'stationctl ended with status %d' % read.status, rc=read.status)
    report = read.result
    before = dict((key, reported_text(report, key)) for key in wanted)
    differ = differing(wanted, report)
    outcome = dict(differ=differ, before=before, report=report)
    if not differ or module.check_mode:
        after = dict(before, **dict((key, wanted[key]) for key in differ))
        module.exit_json(changed=bool(differ), after=after, diff=diff_of(module, before, after), rc=0, **outcome)

    if p['settings'] is not None:
        command = ['set'] + ['%s=%s' % (key, value) for key, value in sorted(wanted.items())]
    else:
        command = ['apply', p['profile']]
    if p['password_file'] is not None:
        command = ['--password-file', p['password_file']] + command
    if p['audit'] is not None:
        command = ['--audit', p['audit']] + command
    change = run_stationctl(module, command, password=p['password'])
    for warning in change.warnings:
        module.warn(warning)
    result = change.result or {}
    taken, sent, failed = (list(result.get(k, [])) for k in ('changed', 'sent', 'failed'))
    after = dict(before, **dict((key, wanted[key]) for key in taken + sent))
    if sent:
        module.warn('sent, but no report checked: %s' % ', '.join(sent))
    outcome.update(taken=taken, sent=sent, failed=failed, after=after, result=result, rc=change.status,
                   changed=bool(taken or sent), diff=diff_of(module, before, after))
    if change.status != 0:
        module.fail_json(msg=change.reason or 'stationctl ended with status %d' % change.status, **outcome)
    module.exit_json(**outcome)


if __name__ == '__main__':
    main()
