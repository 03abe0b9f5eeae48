"""A userspace relay between two UDP peers for network tests, where the kernel offers no
delay or reordering: datagrams arriving on the listening port go on to the target after a
delay, each pair swapped when asked; answers of the target go back to the last sender.

    udp_relay.py LISTEN_PORT TARGET_PORT DELAY_MS [swap]

Prints "ready" once it listens. Runs until it is ended (the test starts it under
`timeout` and ends it by its process id); it only ever talks to 127.0.0.1.
"""
import heapq
import select
import socket
import sys
import time


def main():
    listen_port, target_port, delay_ms = (int(a) for a in sys.argv[1:4])
    swap = len(sys.argv) > 4 and sys.argv[4] == "swap"
    front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    front.bind(("127.0.0.1", listen_port))
    back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    back.bind(("127.0.0.1", 0))
    target = ("127.0.0.1", target_port)
    sender = None
    pending = []  # (due, order, payload)
    held = None
    order = 0
    print("ready", flush=True)
    while True:
        timeout = max(0.0, pending[0][0] - time.monotonic()) if pending else 0.5
        readable, _, _ = select.select([front, back], [], [], timeout)
        for sock in readable:
            data, source = sock.recvfrom(65536)
            if sock is front:
                sender = source
                due = time.monotonic() + delay_ms / 1000.0
                if swap and held is None:
                    held = data
                    continue
                batch = [data, held] if swap else [data]
                held = None
                for payload in batch:
                    order += 1
                    heapq.heappush(pending, (due, order, payload))
            elif sender is not None:
                front.sendto(data, sender)
        now = time.monotonic()
        while pending and pending[0][0] <= now:
            _, _, payload = heapq.heappop(pending)
            back.sendto(payload, target)


if __name__ == "__main__":
    main()
