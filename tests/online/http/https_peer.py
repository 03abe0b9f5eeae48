"""A small HTTPS server on a loopback address for the engine's tests.

It answers each request from the answers file, read again for every request so that
a test may change it between requests: a JSON object whose keys are "METHOD /path"
prefixes (the longest match wins) and whose values are {"status": int, "headers":
{name: value}, "body": text}. Unmatched requests get 404. Every request is appended
to the log file as one JSON line (method, path, headers, body length). The port the
system chose is written to the port file once the server listens."""
import argparse
import http.server
import json
import ssl
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--answers", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            with lock:
                with open(args.log, "a", encoding="utf-8") as log:
                    log.write(json.dumps({"method": self.command, "path": self.path,
                                          "headers": dict(self.headers.items()),
                                          "body_length": len(body)}) + "\n")
                with open(args.answers, encoding="utf-8") as source:
                    answers = json.load(source)
            key = self.command + " " + self.path
            best = None
            for prefix in answers:
                if key.startswith(prefix) and (best is None or len(prefix) > len(best)):
                    best = prefix
            answer = answers[best] if best is not None else {"status": 404, "body": ""}
            payload = answer.get("body", "").encode("utf-8")
            self.send_response(answer.get("status", 200))
            for name, value in answer.get("headers", {}).items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(payload)

        do_GET = answer
        do_POST = answer
        do_PUT = answer
        do_HEAD = answer
        do_DELETE = answer

    server = http.server.ThreadingHTTPServer((args.address, 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(args.port_file + ".part", "w", encoding="utf-8") as out:
        out.write(str(server.server_address[1]))
    import os
    os.replace(args.port_file + ".part", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
