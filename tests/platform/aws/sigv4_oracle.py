"""Signs requests with botocore for a fixed time, keys and session token, and prints
the Authorization header of each. Input on standard input: a JSON list of requests,
each {"method", "url", "params": [[name, value], ...] (the query, in any order),
"headers": {name: value}, "body_b64", "region", "service", "key", "secret", "token",
"time" ("YYYYMMDDTHHMMSSZ")}. Output: one line per request."""
import base64
import json
import sys

from botocore.auth import S3SigV4Auth, SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials


def sign(item):
    credentials = Credentials(item["key"], item["secret"], item.get("token") or None)
    kind = S3SigV4Auth if item["service"] == "s3" else SigV4Auth
    auth = kind(credentials, item["service"], item["region"])
    request = AWSRequest(method=item["method"], url=item["url"],
                         data=base64.b64decode(item.get("body_b64", "")),
                         headers=item.get("headers", {}),
                         params=dict(item.get("params", [])))
    request.context["timestamp"] = item["time"]
    request.context["payload_signing_enabled"] = True
    auth._modify_request_before_signing(request)
    canonical = auth.canonical_request(request)
    string_to_sign = auth.string_to_sign(request, canonical)
    signature = auth.signature(string_to_sign, request)
    scope = auth.scope(request)
    signed = auth.signed_headers(auth.headers_to_sign(request))
    return "AWS4-HMAC-SHA256 Credential=%s, SignedHeaders=%s, Signature=%s" % (
        scope, signed, signature)


def main():
    for item in json.load(sys.stdin):
        print(sign(item))


if __name__ == "__main__":
    main()
