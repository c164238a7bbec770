#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A TCP peer that misbehaves in one way, for the tool's faults behind the network:
#   misbehavingpeer.py PORT reset   reads a request and ends the connection with a reset (RST)
#   misbehavingpeer.py PORT flood   sends random bytes without end, far faster than a line
# Each connection is served in a thread of its own, until SIGTERM.
import os
import socket
import struct
import sys
import threading
import time


def reset(connection):
    connection.recv(256)
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
    connection.close()


def flood(connection):
    try:
        while True:
            connection.sendall(os.urandom(64))
            time.sleep(0.002)
    except OSError:
        connection.close()


def main():
    port, mode = int(sys.argv[1]), sys.argv[2]
    serve = {'reset': reset, 'flood': flood}[mode]
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(('127.0.0.1', port))
    listener.listen(8)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


main()
