"""A loopback peer of the cloud machines' query API and the remote commands' JSON API
that checks the signature of every request with botocore before it answers: a request
whose signature botocore does not reproduce for the key's secret gets 403
"SignatureDoesNotMatch". The machines' listing answers in two pages. Keys named in
--expired answer "ExpiredToken". Every request is logged as one JSON line."""
import argparse
import json
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from botocore.auth import SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

PAGE_ONE = """<?xml version="1.0" encoding="UTF-8"?>
<DescribeInstancesResponse xmlns="http://ec2.amazonaws.com/doc/2016-11-15/">
<reservationSet><item><instancesSet>
<item><instanceId>i-1</instanceId><instanceState><code>16</code><name>running</name></instanceState></item>
<item><instanceId>i-2</instanceId><instanceState><code>80</code><name>stopped</name></instanceState></item>
</instancesSet></item></reservationSet><nextToken>page-2</nextToken></DescribeInstancesResponse>"""
PAGE_TWO = """<?xml version="1.0" encoding="UTF-8"?>
<DescribeInstancesResponse xmlns="http://ec2.amazonaws.com/doc/2016-11-15/">
<reservationSet><item><instancesSet>
<item><instanceId>i-3</instanceId><instanceState><code>0</code><name>pending</name></instanceState></item>
</instancesSet></item></reservationSet></DescribeInstancesResponse>"""
CHANGED = """<?xml version="1.0" encoding="UTF-8"?><%sResponse><instancesSet/></%sResponse>"""
EXPIRED_XML = ("<Response><Errors><Error><Code>ExpiredToken</Code><Message>The security token "
               "included in the request is expired</Message></Error></Errors></Response>")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *_):
        pass

    def verify(self, body):
        authorization = self.headers.get("Authorization", "")
        fields = dict(part.strip().split("=", 1) for part in
                      authorization.replace("AWS4-HMAC-SHA256 ", "").split(","))
        key, _, region, service, _ = fields["Credential"].split("/")
        signed = fields["SignedHeaders"].split(";")
        headers = {name: self.headers[name] for name in signed if name in self.headers}
        credentials = Credentials(key, self.server.keys[key],
                                  self.headers.get("x-amz-security-token"))
        request = AWSRequest(method=self.command,
                             url="http://%s%s" % (self.headers["Host"], self.path),
                             data=body, headers=headers)
        request.context["timestamp"] = self.headers["x-amz-date"]
        auth = SigV4Auth(credentials, service, region)
        auth._modify_request_before_signing(request)
        signature = auth.signature(auth.string_to_sign(request, auth.canonical_request(request)),
                                   request)
        return key, signature == fields["Signature"]

    def answer(self, status, body, content_type):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        try:
            key, verified = self.verify(body)
        except Exception:  # no or a broken signature
            key, verified = "", False
        target = self.headers.get("X-Amz-Target", "")
        entry = {"key": key, "verified": verified, "target": target,
                 "form": dict(urllib.parse.parse_qsl(body.decode())) if not target else {},
                 "json": json.loads(body) if target else {}}
        with open(self.server.log, "a") as log:
            log.write(json.dumps(entry) + "\n")
        if not verified:
            return self.answer(403, "<Response><Errors><Error><Code>SignatureDoesNotMatch</Code>"
                               "<Message>no</Message></Error></Errors></Response>", "text/xml")
        if key in self.server.expired:
            if target:
                return self.answer(400, json.dumps({"__type": "ExpiredTokenException",
                                                    "message": "expired"}),
                                   "application/x-amz-json-1.1")
            return self.answer(400, EXPIRED_XML, "text/xml")
        if target == "AmazonSSM.SendCommand":
            return self.answer(200, json.dumps({"Command": {"CommandId": "cmd-1"}}),
                               "application/x-amz-json-1.1")
        action = entry["form"].get("Action")
        if action == "DescribeInstances":
            page = PAGE_TWO if entry["form"].get("NextToken") == "page-2" else PAGE_ONE
            return self.answer(200, page, "text/xml")
        if action in ("StartInstances", "StopInstances"):
            return self.answer(200, CHANGED % (action, action), "text/xml")
        return self.answer(400, "<Response><Errors><Error><Code>InvalidAction</Code>"
                           "<Message>unknown</Message></Error></Errors></Response>", "text/xml")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--keys", required=True, help="JSON object of key id to secret")
    parser.add_argument("--expired", default="", help="comma-separated key ids")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.keys = json.loads(args.keys)
    server.expired = set(filter(None, args.expired.split(",")))
    server.log = args.log
    with open(args.port_file + ".part", "w") as out:
        out.write(str(server.server_address[1]))
    import os
    os.rename(args.port_file + ".part", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
