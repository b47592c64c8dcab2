"""Relays TCP connections of 127.0.0.1 to an X display's socket, as ssh's X11
forwarding does. Started with the name ssh (argv[0]), which an X server reads
to count the connections it brings as remote, as it counts ssh's.

    ssh ssh_named_relay.py <the display's socket path>

Says the port it listens at on its standard output (a line), then relays
until it is ended.
"""
import socket
import sys
import threading


def pump(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def main():
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print(server.getsockname()[1], flush=True)
    while True:
        client, _ = server.accept()
        display = socket.socket(socket.AF_UNIX)
        try:
            display.connect(sys.argv[1])
        except OSError:
            client.close()
            continue
        for a, b in ((client, display), (display, client)):
            threading.Thread(target=pump, args=(a, b), daemon=True).start()


if __name__ == "__main__":
    main()
