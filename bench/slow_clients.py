# N connections each asking for a file and reading 4 KiB of it, held open; then all closed.
#   slow_clients.py PORT N NAME SECONDS
import socket, sys, time
port, n, name = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
socks = []
for i in range(n):
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.sendall(f"GET /download?file={name} HTTP/1.1\r\nHost: x\r\n\r\n".encode())
    socks.append(s)
for s in socks:
    s.recv(4096)
print("held", flush=True)
time.sleep(float(sys.argv[4]))
for s in socks:
    s.close()
print("closed", flush=True)
