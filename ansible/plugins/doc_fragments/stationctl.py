# SPDX-License-Identifier: GPL-2.0-or-later
# The options every module of kirsa.station takes: where the station is and which stationctl.
from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
options:
  line:
    description:
      - The station's line, as C(stationctl --line) takes it (the mapping of COM1, COM2 to COM4 off).
      - A serial device of the host the module runs on (C(/dev/ttyUSB0)), a network serial server
        C(rfc2217:HOST:PORT) or C(tcp:HOST:PORT), reached from that host, or C(sim) for the built-in
        simulated station.
      - For a terminal server, the task may run on the controller with C(delegate_to) C(localhost),
        and the controller opens the connection and runs C(stationctl).
      - Without it, C(stationctl) reads the COM variables and the ports files of that host
        (C(/etc/kirsa/ports)) and searches COM1 to COM4.
    type: str
  executable:
    description:
      - The C(stationctl) program to run; by default the one on the C(PATH) of the host the module runs on.
    type: path
requirements:
  - C(stationctl) (Debian package C(kirsa-station)) on the host the module runs on.
notes:
  - The module runs C(stationctl --json) and reads the JSON object of schema 1 it prints
    (C(/usr/share/kirsa/stationctl-1.schema.json)); the station's line, its waits and its checks are
    C(stationctl)'s own. Connecting takes about 27 seconds and each command about 20.
  - C(stationctl) runs in a session of its own, without a terminal. SIGINT, SIGTERM, SIGHUP and SIGQUIT
    that reach the module (Ctrl-C on a play run with the local connection) are passed on to it, and the
    module waits until it has finished its line, let the station go and written the audit trail.
'''
