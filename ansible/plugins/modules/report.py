# SPDX-License-Identifier: GPL-2.0-or-later
# kirsa.station.report: the station's report, as stationctl --json report prints it.
from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: report
short_description: Read a Kirsa station's report
version_added: 1.0.0
description:
  - Connects to the station on C(line) with C(stationctl --json report), reads its parameter report and
    returns it as data, then lets the station go as the console does (its restart brings back its
    stored settings). Nothing is changed and no password is needed.
  - Fails with C(stationctl)'s own reason and exit status when no station answers or its report cannot
    be read.
author:
  - Kirsa station maintainers (@kirsa-station)
extends_documentation_fragment:
  - kirsa.station.stationctl
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
    details: Reading the report changes nothing, so it is read in check mode too.
  diff_mode:
    support: none
  platform:
    platforms: posix
seealso:
  - module: kirsa.station.settings
'''

EXAMPLES = r'''
- name: Read the report of the station on the first USB adapter
  kirsa.station.report:
    line: /dev/ttyUSB0
  register: station

- name: Show its serial number and transmit level
  ansible.builtin.debug:
    msg: "{{ station.report.serial_number }}: tx_level {{ station.report.tx_level }}"

- name: A station behind a terminal server, reached from the controller
  kirsa.station.report:
    line: rfc2217:ts1.site2.example:4001
  delegate_to: localhost
'''

RETURN = r'''
report:
  description:
    - The station's report, the JSON object of C(stationctl report --json) (schema 1's C(report)).
    - Its keys are C(schema), C(model), C(connection), C(mode), C(aon), C(sender), C(rx_synthesizer),
      C(tx_synthesizer), C(marker_frequency), C(disconnect_frequency), C(occupy_frequency), C(tx_level),
      C(detect_level), C(gain_level), C(iv_number), C(serial_number), C(lock_code), C(access), C(password),
      C(current_channel) and C(channel_0) to C(channel_15); a value the station did not report is null.
  returned: success
  type: dict
  sample:
    schema: 1
    model: RS-100
    serial_number: '004217'
    aon: 'off'
    tx_level: 128
    iv_number: 12
    channel_0: 92
rc:
  description: C(stationctl)'s exit status (2 when no station was found, 3 when its report could not be read).
  returned: always
  type: int
  sample: 0
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kirsa.station.plugins.module_utils.stationctl import COMMON_ARGUMENT_SPEC, run_stationctl


def main():
    module = AnsibleModule(argument_spec=dict(COMMON_ARGUMENT_SPEC), supports_check_mode=True)
    run = run_stationctl(module, ['report'])
    for warning in run.warnings:
        module.warn(warning)
    if run.status != 0:
        module.fail_json(msg=run.reason or 'stationctl ended with status %d' % run.status, rc=run.status)
    if run.result is None:
        module.fail_json(msg='stationctl printed no report', rc=run.status)
    module.exit_json(changed=False, report=run.result, rc=run.status)


if __name__ == '__main__':
    main()
