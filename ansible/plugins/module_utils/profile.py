# SPDX-License-Identifier: GPL-2.0-or-later
# The settings a station is wanted to have, from a dict of the keys of stationctl set or from a
# profile file, and how they differ from its report.
from __future__ import absolute_import, division, print_function
__metaclass__ = type

# The profile's keys in the order stationctl sends them (the console's menu order), with the
# largest value each takes (None: on or off). A channel position takes 0 or a channel that one
# of the console's trunk commands puts there: stationctl checks that before it sends anything.
KEYS = [('iv_number', 999), ('aon', None)] + [('channel_%d' % i, 641) for i in range(16)] + \
    [('aon_number', 999), ('tx_level', 255), ('detect_level', 255), ('gain_level', 255)]
LIMITS = dict(KEYS)
ORDER = dict((key, i) for i, (key, limit) in enumerate(KEYS))


class WantedError(Exception):
    pass


def value_text(key, value):
    """The value as stationctl set takes it and the report's JSON shows it: on or off, or
    digits. YAML's on, off, yes and no arrive as booleans."""
    if key not in LIMITS:
        raise WantedError("unknown key '%s' (the keys are %s)" % (key, ', '.join(k for k, limit in KEYS)))
    limit = LIMITS[key]
    if limit is None:
        if isinstance(value, bool):
            return 'on' if value else 'off'
        if isinstance(value, str) and value in ('on', 'off'):
            return value
        raise WantedError("%s takes on or off, not '%s'" % (key, value))
    if isinstance(value, bool):
        raise WantedError("%s takes a number, not '%s'" % (key, value))
    text = str(value).strip()
    if not text.isdigit() or len(text) > 3 or int(text) > limit:
        raise WantedError("%s takes 0 to %d, not '%s'" % (key, limit, value))
    return str(int(text))


def from_settings(settings):
    """The wanted settings of a dict, each as its text."""
    return dict((key, value_text(key, value)) for key, value in settings.items())


def from_profile(path):
    """The wanted settings of a profile (key = value lines, # comments), each as its text."""
    try:
        with open(path, 'rb') as f:
            data = f.read()
    except (IOError, OSError) as e:
        raise WantedError('%s: %s' % (path, e.strerror))
    try:
        text = data.decode('utf-8')
    except UnicodeDecodeError:
        raise WantedError('%s: not text' % path)
    if text.startswith(u'\ufeff'):
        text = text[1:]
    wanted = {}
    for number, raw in enumerate(text.split('\n'), 1):
        line = raw.strip(' \t\r')
        if not line or line.startswith('#'):
            continue
        key, equals, value = line.partition('=')
        key, value = key.strip(' \t'), value.strip(' \t')
        try:
            if not equals or not key:
                raise WantedError("expected 'key = value'")
            if key in wanted:
                raise WantedError("repeated key '%s'" % key)
            wanted[key] = value_text(key, value)
        except WantedError as e:
            raise WantedError('%s:%d: %s' % (path, number, e))
    return wanted


def reported_text(report, key):
    """What the report shows for a key, as text; None when it does not show it (the AON
    number never, or a value it did not report)."""
    value = report.get(key)
    return None if value is None else str(value)


def differing(wanted, report):
    """The wanted keys whose values the report does not show, in the order they are sent."""
    return sorted((k for k, v in wanted.items() if reported_text(report, k) != v), key=ORDER.get)


def settings_text(values):
    """Settings as profile lines, in the order they are sent, for a diff."""
    lines = []
    for key in sorted(values, key=ORDER.get):
        value = values[key]
        lines.append('%s = %s\n' % (key, '(not in the report)' if value is None else value))
    return ''.join(lines)
