"""Stores files in the loopback storage peer and prints one presigned GET URL per file.

Arguments: the peer's URL, the bucket, then pairs of object key and local file. The URLs are
botocore's own, signed for the peer's key id, one per line in argument order.
"""
import sys

import botocore.session
from botocore.config import Config


def main():
    endpoint, bucket = sys.argv[1], sys.argv[2]
    pairs = sys.argv[3:]
    client = botocore.session.get_session().create_client(
        "s3", endpoint_url=endpoint, region_name="us-east-1", aws_access_key_id="S3RVER",
        aws_secret_access_key="S3RVER", config=Config(signature_version="s3v4", s3={"addressing_style": "path"}))
    for key, path in zip(pairs[0::2], pairs[1::2]):
        with open(path, "rb") as body:
            client.put_object(Bucket=bucket, Key=key, Body=body.read())
        print(client.generate_presigned_url("get_object", Params={"Bucket": bucket, "Key": key},
                                            ExpiresIn=600))


if __name__ == "__main__":
    main()
