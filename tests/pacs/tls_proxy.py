"""A TLS front for a plain archive on loopback: takes TLS connections on a port it
picks, writes that port into a file, and relays each to 127.0.0.1:<target>. It ends
by itself after its lifetime, or when its parent ends it."""
import socket
import ssl
import sys
import threading
import time


def relay(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        for s in (source, target):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def serve(connection, context, target_port):
    try:
        secure = context.wrap_socket(connection, server_side=True)
    except (ssl.SSLError, OSError):
        connection.close()
        return
    plain = socket.create_connection(("127.0.0.1", target_port))
    threading.Thread(target=relay, args=(plain, secure), daemon=True).start()
    relay(secure, plain)


def main():
    port_file, cert, key, target_port, lifetime = sys.argv[1:6]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    listener.settimeout(0.2)
    with open(port_file + ".part", "w") as f:
        f.write(str(listener.getsockname()[1]))
    import os
    os.rename(port_file + ".part", port_file)
    end = time.monotonic() + float(lifetime)
    while time.monotonic() < end:
        try:
            connection, _ = listener.accept()
        except socket.timeout:
            continue
        connection.settimeout(None)
        threading.Thread(target=serve, args=(connection, context, int(target_port)),
                         daemon=True).start()


if __name__ == "__main__":
    main()
