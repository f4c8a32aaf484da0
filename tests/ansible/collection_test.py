# SPDX-License-Identifier: GPL-2.0-or-later
# The collection as built: ansible-doc's documentation of each module, the docs' inventory and
# playbook, and the ansible-test sanity tests that run without a network.
import filecmp
import glob
import json
import os
import re
import shutil
import subprocess
import sys

import yaml

from ansible_fixture import PYTHON, SOURCE, AnsibleCase, main

# The sanity tests of ansible-test that need no virtual environment of their own (the others
# install their requirements with pip, from the network).
LOCAL_SANITY = ['action-plugin-docs', 'compile', 'empty-init', 'future-import-boilerplate', 'line-endings',
                'metaclass-boilerplate', 'no-assert', 'no-basestring', 'no-dict-iteritems', 'no-dict-iterkeys',
                'no-dict-itervalues', 'no-get-exception', 'no-illegal-filenames', 'no-main-display',
                'no-smart-quotes', 'no-unicode-literals', 'replace-urlopen', 'shebang', 'symlinks',
                'use-argspec-type-path', 'use-compat-six']


class CollectionTest(AnsibleCase):
    def run_ansible(self, command, **kwargs):
        done = subprocess.run(command, cwd=self.dir, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=300, **kwargs)
        self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode())
        return done.stdout.decode()

    def test_each_module_has_its_options_examples_and_return_values(self):
        wanted = {'report': {'line', 'executable'},
                  'settings': {'line', 'executable', 'settings', 'profile', 'password', 'password_file', 'audit'}}
        for module, options in wanted.items():
            name = 'kirsa.station.' + module
            doc = json.loads(self.run_ansible(['ansible-doc', '--json', name]))[name]
            self.assertEqual(set(doc['doc']['options']), options)
            for option in doc['doc']['options'].values():
                self.assertTrue(option['description'], option)
            self.assertEqual(doc['doc']['attributes']['check_mode']['support'], 'full')
            self.assertIn('rc', doc['return'])
            examples = yaml.safe_load(doc['examples'])
            self.assertTrue([task for task in examples if name in task], examples)
            text = self.run_ansible(['ansible-doc', name])
            for heading in ('OPTIONS', 'EXAMPLES:', 'RETURN VALUES:', 'NOTES:'):
                self.assertIn(heading, text)
        settings = json.loads(self.run_ansible(['ansible-doc', '--json', 'kirsa.station.settings']))
        self.assertEqual(settings['kirsa.station.settings']['doc']['attributes']['diff_mode']['support'], 'full')

    def test_the_docs_inventory_and_playbook(self):
        docs = os.path.join(self.collections, 'ansible_collections', 'kirsa', 'station', 'docs')
        inventory = json.loads(self.run_ansible(['ansible-inventory', '-i', os.path.join(docs, 'stations.yml'),
                                                 '--list']))
        self.assertEqual(sorted(inventory['site1']['hosts']), ['east-1', 'north-1', 'north-2'])
        self.assertEqual(sorted(inventory['site2']['hosts']), ['south-1', 'south-2'])
        self.assertEqual(sorted(inventory['stations']['children']), ['site1', 'site2'])
        self.run_ansible(['ansible-playbook', '--syntax-check', '-i', os.path.join(docs, 'stations.yml'),
                          os.path.join(docs, 'stations_play.yml')])
        with open(os.path.join(SOURCE, 'docs', 'ansible.md')) as f:
            guide = f.read()
        for name in ('stations.yml', 'stations_play.yml'):
            with open(os.path.join(docs, name)) as f:
                body = ''.join(line for line in f if not line.startswith('#'))
            # The guide shows the file as it is (its comments aside).
            self.assertIn('```yaml\n' + body + '```', guide)

    def test_ansible_test_sanity_without_network(self):
        if os.geteuid() != 0 or not shutil.which('unshare'):
            self.skipTest('ansible-test runs here in a network namespace of its own, which needs root and unshare')
        tree = os.path.join(self.dir, 'tree', 'ansible_collections', 'kirsa', 'station')
        shutil.copytree(os.path.join(SOURCE, 'ansible'), tree)
        version = '%d.%d' % sys.version_info[:2]
        # No network at all in there: a test that wanted to fetch its requirements fails.
        done = subprocess.run(['unshare', '--net', 'ansible-test', 'sanity', '--color', 'no', '--python', version]
                              + [a for t in LOCAL_SANITY for a in ('--test', t)],
                              cwd=tree, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        out = done.stdout.decode()
        self.assertEqual(done.returncode, 0, out)
        for t in LOCAL_SANITY:
            self.assertIn('Running sanity test "%s"' % t, out)
        # pep8 as ansible-test runs it (its settings), with Debian's pycodestyle.
        done = subprocess.run([PYTHON, '-m', 'pycodestyle', '--max-line-length', '160', '--ignore',
                               'E402,W503,W504,E741', tree], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(done.returncode, 0, done.stdout.decode())

    def test_the_debian_package_holds_the_collection_where_ansible_finds_it(self):
        with open(os.path.join(SOURCE, 'debian', 'changelog')) as f:
            version = re.match(r'[^(]*\(([^)]*)\)', f.readline()).group(1)
        with open(os.path.join(SOURCE, 'ansible', 'galaxy.yml')) as f:
            self.assertEqual(yaml.safe_load(f)['version'], version)
        debs = glob.glob(os.path.join(SOURCE, 'build-deb', 'kirsa-station-ansible_%s_all.deb' % version))
        if not debs:
            self.skipTest('no kirsa-station-ansible_%s package in build-deb/ (make deb builds it)' % version)
        root = os.path.join(self.dir, 'root')
        subprocess.run(['dpkg-deb', '-x', debs[0], root], check=True)
        installed = os.path.join(root, 'usr', 'share', 'ansible', 'collections')
        # The source's files, every one of them and nothing else.
        ours = os.path.join(installed, 'ansible_collections', 'kirsa', 'station')
        for folder, dirs, files in os.walk(os.path.join(SOURCE, 'ansible')):
            dirs[:] = [d for d in dirs if d != '__pycache__']
            for name in files:
                path = os.path.join(folder, name)
                there = os.path.join(ours, os.path.relpath(path, os.path.join(SOURCE, 'ansible')))
                self.assertTrue(os.path.isfile(there) and filecmp.cmp(path, there, shallow=False), there)
        self.env['ANSIBLE_COLLECTIONS_PATH'] = installed  # Debian's own, in the unpacked root
        listed = self.run_ansible(['ansible-doc', '-l', 'kirsa.station'])
        self.assertIn('kirsa.station.report', listed)
        self.assertIn('kirsa.station.settings', listed)


if __name__ == '__main__':
    main()
