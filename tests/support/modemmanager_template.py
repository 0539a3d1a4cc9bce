# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Quen Korvelle developers
'''ModemManager stand-in for python3-dbusmock

Offers org.freedesktop.ModemManager1 with its ObjectManager, modems with the
Messaging interface, SMS objects made by Messaging.Create and a Send that
moves an SMS from "stored" through "sending" to "sent", announced by
PropertiesChanged as ModemManager does. Starts with no modems.

Hooks on org.freedesktop.DBus.Mock (main object):
  AddModem(a{sv} properties) -> o   a modem; Messaging only once it is enabled
                                    (State >= 6), as ModemManager has it; the
                                    keys SimOperatorIdentifier and SimImsi give
                                    it a SIM object with those properties
  RemoveModem(o modem)              the modem unplugged: it and its SMS go,
                                    with InterfacesRemoved
  SetSendBehaviour(s how, s error_name, s error_message, u delay_ms)
      how: "sent"    sending, then sent, both announced, before Send answers
           "later"   Send answers at once; sent after delay_ms, announced
           "silent"  sent before Send answers, with no PropertiesChanged
           "fail"    sending, then back to stored; Send fails with the error
           "stuck"   sending for ever; Send answers
           "vanish"  sending; Send answers, then the modem is unplugged
  History() -> as                   Create, Send and Delete as received, one
                                    line each, since the start or Reset()
  AddIncomingSms(o modem, s number, s text, s timestamp, u state) -> o
                                    a text that arrived: an SMS of PduType
                                    deliver in `state` (3 received, 2 still
                                    receiving parts), announced by
                                    Messaging.Added(path, true)
  SetSmsState(o sms, u state)       the SMS's State, with PropertiesChanged
  LockSim(o modem, s pin, u retries) -> o
                                    the modem's SIM waits for `pin` with
                                    `retries` tries left: the modem Locked
                                    (UnlockRequired sim-pin, UnlockRetries),
                                    without Messaging, its Sim a SIM object
                                    whose SendPin counts the tries as a card
                                    does: a wrong PIN fails with
                                    MobileEquipment.IncorrectPassword and
                                    costs one, none left asks for the PUK
                                    (sim-puk); the right one unlocks the modem
                                    (registered, with Messaging). History()
                                    has "SendPin <sim>" for each call.
'''

import dbus
from gi.repository import GLib

from dbusmock import MOCK_IFACE, OBJECT_MANAGER_IFACE
import dbusmock

BUS_NAME = 'org.freedesktop.ModemManager1'
MAIN_OBJ = '/org/freedesktop/ModemManager1'
MAIN_IFACE = 'org.freedesktop.ModemManager1'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

MODEM_IFACE = MAIN_IFACE + '.Modem'
MESSAGING_IFACE = MODEM_IFACE + '.Messaging'
SMS_IFACE = MAIN_IFACE + '.Sms'
SIM_IFACE = MAIN_IFACE + '.Sim'
MODEM_PREFIX = MAIN_OBJ + '/Modem/'
SMS_PREFIX = MAIN_OBJ + '/SMS/'
SIM_PREFIX = MAIN_OBJ + '/SIM/'
CORE_ERROR = MAIN_IFACE + '.Error.Core.'
EQUIPMENT_ERROR = MAIN_IFACE + '.Error.MobileEquipment.'

MODEM_STATE_LOCKED = 2
MODEM_STATE_ENABLED = 6
MODEM_STATE_REGISTERED = 8
SMS_STATE_STORED = 1
SMS_STATE_SENDING = 4
SMS_STATE_SENT = 5
SMS_PDU_TYPE_DELIVER = 1
SMS_PDU_TYPE_SUBMIT = 2
PORT_TYPE_AT = 3
LOCK_NONE = 1
LOCK_SIM_PIN = 2
LOCK_SIM_PUK = 4


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {'Version': dbus.String(parameters.get('Version', '1.20.4'))})
    mock.AddMethods(MAIN_IFACE, [('ScanDevices', '', '', ''),
                                 ('SetLogging', 's', '', '')])
    # ModemManager's object manager lists modems only, not their SMS.
    mock.AddMethod(OBJECT_MANAGER_IFACE, 'GetManagedObjects', '', 'a{oa{sa{sv}}}',
                   'ret = {dbus.ObjectPath(k): objects[k].props for k in objects.keys()'
                   ' if k.startswith("%s")}' % MODEM_PREFIX)
    mock.mm_next_modem = 0
    mock.mm_next_sms = 0
    mock.mm_next_sim = 0
    mock.mm_history = []
    mock.mm_send = ('sent', '', '', 0)


def main_object():
    return dbusmock.get_object(MAIN_OBJ)


def describe(properties):
    '''The properties of a Create as a line: strings quoted, others typed.'''
    parts = []
    for key in sorted(properties):
        value = properties[key]
        if isinstance(value, dbus.String):
            parts.append(f'{key}={str(value)!r}')
        else:
            parts.append(f'{key}=<{type(value).__name__}>{value!r}')
    return '{' + ', '.join(parts) + '}'


def set_sms_state(sms, state, announce=True):
    if announce:
        sms.Set(SMS_IFACE, 'State', dbus.UInt32(state))
    else:
        sms.props[SMS_IFACE]['State'] = dbus.UInt32(state)


def messaging_create(self, properties):
    main = main_object()
    main.mm_history.append(f'Create {self.path} {describe(properties)}')
    number = properties.get('number')
    if not number or ('text' not in properties and 'data' not in properties):
        raise dbus.exceptions.DBusException('Cannot create SMS: mandatory parameter missing',
                                            name=CORE_ERROR + 'InvalidArgs')
    path = f'{SMS_PREFIX}{main.mm_next_sms}'
    main.mm_next_sms += 1
    main.AddObject(path, SMS_IFACE, {
        'State': dbus.UInt32(SMS_STATE_STORED),
        'PduType': dbus.UInt32(SMS_PDU_TYPE_SUBMIT),
        'Number': dbus.String(number),
        'Text': dbus.String(properties.get('text', '')),
        'Data': dbus.Array([], signature='y'),
        'SMSC': dbus.String(''),
        'Validity': dbus.Struct((dbus.UInt32(0), dbus.UInt32(0, variant_level=1)), signature='uv'),
        'Class': dbus.Int32(-1),
        'DeliveryReportRequest': dbus.Boolean(False),
        'MessageReference': dbus.UInt32(0),
        'Timestamp': dbus.String(''),
        'DischargeTimestamp': dbus.String(''),
        'DeliveryState': dbus.UInt32(0x100),
        'Storage': dbus.UInt32(0),
    }, [('Send', '', '', 'self.sms_send(self)'),
        ('Store', 'u', '', '')])
    sms = dbusmock.get_object(path)
    sms.sms_send = sms_send
    sms.mm_modem = self.path
    messages = list(self.props[MESSAGING_IFACE]['Messages']) + [dbus.ObjectPath(path)]
    self.Set(MESSAGING_IFACE, 'Messages', dbus.Array(messages, signature='o'))
    self.EmitSignal(MESSAGING_IFACE, 'Added', 'ob', [dbus.ObjectPath(path), False])
    return dbus.ObjectPath(path)


def messaging_delete(self, path):
    main = main_object()
    main.mm_history.append(f'Delete {self.path} {path}')
    messages = list(self.props[MESSAGING_IFACE]['Messages'])
    if path not in messages:
        raise dbus.exceptions.DBusException(f'No SMS found with path {path}', name=CORE_ERROR + 'NotFound')
    messages.remove(path)
    main.RemoveObject(str(path))
    self.Set(MESSAGING_IFACE, 'Messages', dbus.Array(messages, signature='o'))
    self.EmitSignal(MESSAGING_IFACE, 'Deleted', 'o', [path])


def sms_send(self):
    main = main_object()
    main.mm_history.append(f'Send {self.path}')
    how, error_name, error_message, delay_ms = main.mm_send
    if how == 'silent':
        set_sms_state(self, SMS_STATE_SENT, announce=False)
        return
    set_sms_state(self, SMS_STATE_SENDING)
    if how == 'sent':
        self.Set(SMS_IFACE, 'MessageReference', dbus.UInt32(main.mm_next_sms))
        set_sms_state(self, SMS_STATE_SENT)
    elif how == 'later':
        def finish(path=self.path):
            if path in dbusmock.get_objects():
                set_sms_state(dbusmock.get_object(path), SMS_STATE_SENT)
            return False
        GLib.timeout_add(delay_ms, finish)
    elif how == 'fail':
        set_sms_state(self, SMS_STATE_STORED)
        raise dbus.exceptions.DBusException(error_message, name=error_name)
    elif how == 'vanish':
        def unplug(modem=self.mm_modem):
            if modem in dbusmock.get_objects():
                remove_modem(modem)
            return False
        GLib.idle_add(unplug)
    # "stuck": sending for ever.


def add_messaging(obj):
    obj.AddProperties(MESSAGING_IFACE, {
        'Messages': dbus.Array([], signature='o'),
        'SupportedStorages': dbus.Array([dbus.UInt32(2), dbus.UInt32(3)], signature='u'),
        'DefaultStorage': dbus.UInt32(2),
    })
    obj.AddMethods(MESSAGING_IFACE, [
        ('List', '', 'ao', f'ret = self.Get("{MESSAGING_IFACE}", "Messages")'),
        ('Delete', 'o', '', 'self.messaging_delete(self, args[0])'),
        ('Create', 'a{sv}', 'o', 'ret = self.messaging_create(self, args[0])'),
    ])
    obj.messaging_create = messaging_create
    obj.messaging_delete = messaging_delete


def retries_of(pin, puk):
    return dbus.Dictionary({dbus.UInt32(LOCK_SIM_PIN): dbus.UInt32(pin), dbus.UInt32(LOCK_SIM_PUK): dbus.UInt32(puk)},
                           signature='uu')


def sim_send_pin(self, pin):
    main = main_object()
    main.mm_history.append(f'SendPin {self.path}')
    modem = dbusmock.get_object(self.mm_modem)
    if int(modem.props[MODEM_IFACE]['UnlockRequired']) != LOCK_SIM_PIN:
        raise dbus.exceptions.DBusException('The SIM asks for no PIN', name=CORE_ERROR + 'WrongState')
    left = int(modem.props[MODEM_IFACE]['UnlockRetries'][dbus.UInt32(LOCK_SIM_PIN)])
    if str(pin) == self.mm_pin:
        modem.Set(MODEM_IFACE, 'UnlockRetries', retries_of(3, 10))
        modem.Set(MODEM_IFACE, 'UnlockRequired', dbus.UInt32(LOCK_NONE))
        modem.Set(MODEM_IFACE, 'State', dbus.Int32(MODEM_STATE_REGISTERED))
        add_messaging(modem)
        main.object_manager_emit_added(self.mm_modem)
        return
    left = max(left - 1, 0)
    modem.Set(MODEM_IFACE, 'UnlockRetries', retries_of(left, 10))
    if left == 0:
        modem.Set(MODEM_IFACE, 'UnlockRequired', dbus.UInt32(LOCK_SIM_PUK))
    raise dbus.exceptions.DBusException('Incorrect password', name=EQUIPMENT_ERROR + 'IncorrectPassword')


def remove_modem(path):
    main = main_object()
    modem = dbusmock.get_object(path)
    for sms in list(modem.props.get(MESSAGING_IFACE, {}).get('Messages', [])):
        main.RemoveObject(str(sms))
    main.object_manager_emit_removed(path)
    main.RemoveObject(path)


@dbus.service.method(MOCK_IFACE, in_signature='a{sv}', out_signature='o')
def AddModem(self, properties):
    '''Adds a modem; the given Modem properties replace the defaults.'''
    path = f'{MODEM_PREFIX}{self.mm_next_modem}'
    self.mm_next_modem += 1
    modem = {
        'Manufacturer': dbus.String('QUALCOMM INCORPORATED'),
        'Model': dbus.String('EC25'),
        'Revision': dbus.String('EC25EFAR06A06M4G'),
        'EquipmentIdentifier': dbus.String('86' + f'{self.mm_next_modem:013d}'),
        'DeviceIdentifier': dbus.String(f'{self.mm_next_modem:040x}'),
        'Device': dbus.String(f'/sys/devices/pci0000:00/0000:00:14.0/usb1/1-{self.mm_next_modem}'),
        'Drivers': dbus.Array(['option'], signature='s'),
        'Plugin': dbus.String('quectel'),
        'PrimaryPort': dbus.String(f'ttyUSB{2 + 4 * (self.mm_next_modem - 1)}'),
        'State': dbus.Int32(MODEM_STATE_REGISTERED),
        'StateFailedReason': dbus.UInt32(0),
        'UnlockRequired': dbus.UInt32(LOCK_NONE),
        'UnlockRetries': retries_of(3, 10),
        'Sim': dbus.ObjectPath('/'),
    }
    sim = {key[3:]: dbus.String(properties.pop(key)) for key in ('SimOperatorIdentifier', 'SimImsi')
           if key in properties}
    if sim:
        sim_path = f'{MAIN_OBJ}/SIM/{self.mm_next_modem}'
        self.AddObject(sim_path, SIM_IFACE, {
            'Active': dbus.Boolean(True),
            'SimIdentifier': dbus.String('8944' + f'{self.mm_next_modem:015d}'),
            'Imsi': sim.get('Imsi', dbus.String('')),
            'OperatorIdentifier': sim.get('OperatorIdentifier', dbus.String('')),
            'OperatorName': dbus.String('Test Mobile'),
        }, [])
        modem['Sim'] = dbus.ObjectPath(sim_path)
    modem.update(properties)
    modem['Ports'] = dbus.Array([dbus.Struct((modem['PrimaryPort'], dbus.UInt32(PORT_TYPE_AT)), signature='su')],
                                signature='(su)')
    self.AddObject(path, MODEM_IFACE, modem, [('Enable', 'b', '', '')])
    if int(modem['State']) >= MODEM_STATE_ENABLED:
        add_messaging(dbusmock.get_object(path))
    self.object_manager_emit_added(path)
    return dbus.ObjectPath(path)


@dbus.service.method(MOCK_IFACE, in_signature='o', out_signature='')
def RemoveModem(_self, path):
    '''Takes a modem away as an unplug does.'''
    remove_modem(str(path))


@dbus.service.method(MOCK_IFACE, in_signature='sssu', out_signature='')
def SetSendBehaviour(self, how, error_name, error_message, delay_ms):
    '''How the next Send calls go; see the module's description.'''
    if how not in ('sent', 'later', 'silent', 'fail', 'stuck', 'vanish'):
        raise dbus.exceptions.DBusException(f'unknown behaviour {how}', name='org.freedesktop.DBus.Mock.NameError')
    self.mm_send = (str(how), str(error_name), str(error_message), int(delay_ms))


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def History(self):
    '''Create, Send and Delete in the order received.'''
    return dbus.Array(self.mm_history, signature='s')


@dbus.service.method(MOCK_IFACE, in_signature='osssu', out_signature='o')
def AddIncomingSms(self, modem_path, number, text, timestamp, state):
    '''A text received by the modem, as ModemManager shows one.'''
    path = f'{SMS_PREFIX}{self.mm_next_sms}'
    self.mm_next_sms += 1
    self.AddObject(path, SMS_IFACE, {
        'State': dbus.UInt32(state),
        'PduType': dbus.UInt32(SMS_PDU_TYPE_DELIVER),
        'Number': dbus.String(number),
        'Text': dbus.String(text),
        'Data': dbus.Array([], signature='y'),
        'SMSC': dbus.String('+4917000000'),
        'Validity': dbus.Struct((dbus.UInt32(0), dbus.UInt32(0, variant_level=1)), signature='uv'),
        'Class': dbus.Int32(-1),
        'DeliveryReportRequest': dbus.Boolean(False),
        'MessageReference': dbus.UInt32(0),
        'Timestamp': dbus.String(timestamp),
        'DischargeTimestamp': dbus.String(''),
        'DeliveryState': dbus.UInt32(0x100),
        'Storage': dbus.UInt32(2),
    }, [])
    modem = dbusmock.get_object(str(modem_path))
    messages = list(modem.props[MESSAGING_IFACE]['Messages']) + [dbus.ObjectPath(path)]
    modem.Set(MESSAGING_IFACE, 'Messages', dbus.Array(messages, signature='o'))
    modem.EmitSignal(MESSAGING_IFACE, 'Added', 'ob', [dbus.ObjectPath(path), True])
    return dbus.ObjectPath(path)


@dbus.service.method(MOCK_IFACE, in_signature='osu', out_signature='o')
def LockSim(self, modem_path, pin, retries):
    '''The modem's SIM waits for its PIN; see the module's description.'''
    path = f'{SIM_PREFIX}{self.mm_next_sim}'
    self.mm_next_sim += 1
    self.AddObject(path, SIM_IFACE, {
        'SimIdentifier': dbus.String('8949' + f'{self.mm_next_sim:015d}'),
        'Imsi': dbus.String(''),
        'OperatorIdentifier': dbus.String(''),
        'OperatorName': dbus.String(''),
    }, [('SendPin', 's', '', 'self.sim_send_pin(self, args[0])'),
        ('SendPuk', 'ss', '', '')])
    sim = dbusmock.get_object(path)
    sim.sim_send_pin = sim_send_pin
    sim.mm_modem = str(modem_path)
    sim.mm_pin = str(pin)
    modem = dbusmock.get_object(str(modem_path))
    if MESSAGING_IFACE in modem.props:
        raise dbus.exceptions.DBusException('Lock a modem added as locked (State 2)',
                                            name='org.freedesktop.DBus.Mock.NameError')
    modem.Set(MODEM_IFACE, 'State', dbus.Int32(MODEM_STATE_LOCKED))
    modem.Set(MODEM_IFACE, 'UnlockRequired', dbus.UInt32(LOCK_SIM_PIN if retries > 0 else LOCK_SIM_PUK))
    modem.Set(MODEM_IFACE, 'UnlockRetries', retries_of(retries, 10))
    modem.Set(MODEM_IFACE, 'Sim', dbus.ObjectPath(path))
    return dbus.ObjectPath(path)


@dbus.service.method(MOCK_IFACE, in_signature='ou', out_signature='')
def SetSmsState(_self, sms_path, state):
    '''Moves an SMS to another State, announced.'''
    set_sms_state(dbusmock.get_object(str(sms_path)), int(state))
