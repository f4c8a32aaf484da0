# SPDX-License-Identifier: GPL-2.0-or-later
# The site profile: the keys left out are not touched.
aon = on
tx_level = 200
detect_level = 64
gain_level = 100
