# SPDX-License-Identifier: GPL-3.0-or-later
# A Modbus TCP server of pymodbus for the tests: input registers as given, at a unit id.
#   modbusserver.py PORT UNIT REGISTERS [--other-transaction] [--other-unit]
# REGISTERS: a JSON object {"address": value, ...}; --other-transaction answers every
# request with a transaction id one above the request's, --other-unit with a unit id one above.
import json
import sys

from pymodbus.datastore import ModbusServerContext, ModbusSlaveContext, ModbusSparseDataBlock
from pymodbus.server import StartTcpServer


def main():
    port, unit = int(sys.argv[1]), int(sys.argv[2])
    registers = {int(k): v for k, v in json.loads(sys.argv[3]).items()}
    other = "--other-transaction" in sys.argv[4:]
    other_unit = "--other-unit" in sys.argv[4:]
    store = ModbusSlaveContext(ir=ModbusSparseDataBlock(registers),
                               hr=ModbusSparseDataBlock(registers), zero_mode=True)
    context = ModbusServerContext(slaves={unit: store}, single=False)

    def manipulate(response):
        if other:
            response.transaction_id = (response.transaction_id + 1) & 0xFFFF
        if other_unit:
            response.unit_id = (response.unit_id + 1) & 0xFF
        return response, False

    StartTcpServer(context=context, address=("127.0.0.1", port), allow_reuse_address=True,
                   response_manipulator=manipulate)


main()
