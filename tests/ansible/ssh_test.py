# SPDX-License-Identifier: GPL-2.0-or-later
# The modules on a managed host reached over real SSH, with a profile there: an sshd of the
# test's own, in a network namespace the test creates, on that namespace's loopback only.
import os
import shutil
import subprocess

from ansible_fixture import BIN, PYTHON, AnsibleCase, Deadline, main, read_line

SSHD = '/usr/sbin/sshd'
PORT = 2222


class SshTest(AnsibleCase):
    def setUp(self):
        if os.geteuid() != 0 or not os.path.exists(SSHD) or not shutil.which('ip'):
            self.skipTest('needs root, %s and ip (openssh-server, iproute2)' % SSHD)
        super().setUp()
        self.namespace = 'kirsa-ansible-%d' % os.getpid()
        if subprocess.run(['ip', 'netns', 'add', self.namespace]).returncode != 0:
            self.skipTest('cannot make a network namespace')
        self.addCleanup(subprocess.run, ['ip', 'netns', 'delete', self.namespace])
        subprocess.run(['ip', '-n', self.namespace, 'link', 'set', 'lo', 'up'], check=True)
        keys = os.path.join(self.dir, 'keys')
        os.makedirs(keys, 0o700)
        for name in ('host', 'user'):
            subprocess.run(['ssh-keygen', '-q', '-t', 'ed25519', '-N', '', '-C', name, '-f', os.path.join(keys, name)],
                           check=True)
        shutil.copy(os.path.join(keys, 'user.pub'), os.path.join(keys, 'authorized_keys'))
        with open(os.path.join(keys, 'host.pub')) as f:
            self.write('known_hosts', '[127.0.0.1]:%d %s' % (PORT, f.read()))
        config = self.write('sshd_config', '\n'.join([
            'Port %d' % PORT, 'ListenAddress 127.0.0.1', 'HostKey %s/host' % keys,
            'AuthorizedKeysFile %s/authorized_keys' % keys, 'PidFile none', 'UsePAM no', 'StrictModes no',
            'PermitRootLogin prohibit-password', 'PasswordAuthentication no', 'KbdInteractiveAuthentication no',
            'LogLevel INFO', '']))
        os.makedirs('/run/sshd', 0o755, exist_ok=True)  # its privilege separation folder
        self.sshd = subprocess.Popen(['ip', 'netns', 'exec', self.namespace, SSHD, '-D', '-e', '-f', config],
                                     stderr=subprocess.PIPE)
        self.addCleanup(self.stop_sshd)
        deadline = Deadline(30)
        listening = 'Server listening on 127.0.0.1 port %d' % PORT
        while listening not in read_line(self.sshd.stderr.fileno(), deadline, 'sshd'):
            pass
        self.user_key = os.path.join(keys, 'user')

    def stop_sshd(self):
        if self.sshd.stderr.closed:
            return
        self.sshd.terminate()
        self.sshd.wait(20)
        self.log_of_sshd = self.sshd.stderr.read().decode()
        self.sshd.stderr.close()

    def test_report_and_settings_on_a_host_reached_over_ssh(self):
        station = self.station('far')
        self.env['ANSIBLE_SSH_ARGS'] = '-o ControlMaster=no -o ControlPath=none'
        inventory = self.write('inventory.yml', '\n'.join([
            'all:', '  hosts:', '    far:', '      ansible_host: 127.0.0.1', '      ansible_port: %d' % PORT,
            '      ansible_user: root', '      ansible_ssh_private_key_file: %s' % self.user_key,
            '      ansible_ssh_common_args: -F /dev/null -o UserKnownHostsFile=%s/known_hosts'
            ' -o StrictHostKeyChecking=yes -o IdentitiesOnly=yes' % self.dir,
            '      ansible_pipelining: true', '      ansible_python_interpreter: %s' % PYTHON,
            '      ansible_remote_tmp: %s/far-tmp' % self.dir, '      line: %s' % station.line, '']))
        # A profile on the managed host; the AON number in it is sent, and no report can check it.
        profile = self.write('far.profile', 'detect_level = 70\naon_number = 5\n')
        module = '        line: "{{ line }}"\n        executable: %s\n' % os.path.join(BIN, 'stationctl')
        play = self.playbook([
            ('report', '      kirsa.station.report:\n' + module),
            ('settings', '      kirsa.station.settings:\n' + module + '        profile: %s\n'
             '        password: "123456"\n        audit: %s/far.audit\n' % (profile, self.dir))])
        status, out, err = self.ansible_playbook(['-i', inventory, play],
                                                 prefix=['ip', 'netns', 'exec', self.namespace])
        self.assertEqual(status, 0, out + err)
        report = self.result('far', 'report')
        self.assertFalse(report.get('failed'), report)
        self.assertEqual(report['report']['detect_level'], 64)
        settings = self.result('far', 'settings')
        self.assertFalse(settings.get('failed'), settings)
        self.assertTrue(settings['changed'])
        self.assertEqual(settings['taken'], ['detect_level'])
        self.assertEqual(settings['sent'], ['aon_number'])
        self.assertIn('sent, but no report checked: aon_number', settings['warnings'])
        self.assertEqual(settings['after'], {'detect_level': '70', 'aon_number': '5'})
        commands = station.setting_commands()
        self.assertIn('AT%U70', commands)
        self.assertIn('AT+E5', commands)
        self.stop_sshd()
        # Each task came in through the test's sshd, with the test's key.
        self.assertGreaterEqual(self.log_of_sshd.count('Accepted publickey for root from 127.0.0.1'), 2,
                                self.log_of_sshd)


if __name__ == '__main__':
    main()
