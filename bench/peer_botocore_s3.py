"""botocore beside the engine in the cloud benchmark: uploads a file to the loopback
storage peer in 5 MiB parts (as the engine does), downloads it again into a file, and
signs requests. Prints "up_seconds: ", "down_seconds: " and "sign_microseconds: " lines.
Arguments: endpoint bucket file key signings."""
import os
import sys
import time

import botocore.session
from botocore.auth import SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

PART = 5 << 20


def main():
    endpoint, bucket, path, key, signings = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
    s3 = botocore.session.get_session().create_client(
        "s3", endpoint_url=endpoint, region_name="us-east-1",
        aws_access_key_id="S3RVER", aws_secret_access_key="S3RVER")
    start = time.perf_counter()
    upload = s3.create_multipart_upload(Bucket=bucket, Key=key)["UploadId"]
    parts = []
    with open(path, "rb") as f:
        number = 1
        while True:
            piece = f.read(PART)
            if not piece:
                break
            tag = s3.upload_part(Bucket=bucket, Key=key, UploadId=upload, PartNumber=number,
                                 Body=piece)["ETag"]
            parts.append({"PartNumber": number, "ETag": tag})
            number += 1
    s3.complete_multipart_upload(Bucket=bucket, Key=key, UploadId=upload,
                                 MultipartUpload={"Parts": parts})
    print("up_seconds: %f" % (time.perf_counter() - start))
    start = time.perf_counter()
    body = s3.get_object(Bucket=bucket, Key=key)["Body"]
    with open(path + ".down", "wb") as out:
        for chunk in iter(lambda: body.read(1 << 20), b""):
            out.write(chunk)
    print("down_seconds: %f" % (time.perf_counter() - start))
    os.remove(path + ".down")
    credentials = Credentials("AKIDEXAMPLE", "secret", "token")
    start = time.perf_counter()
    for i in range(signings):
        request = AWSRequest(method="GET", url=endpoint + "/%s/key%d?list-type=2" % (bucket, i),
                             headers={"x-amz-content-sha256": "UNSIGNED-PAYLOAD"})
        SigV4Auth(credentials, "s3", "us-east-1").add_auth(request)
    print("sign_microseconds: %f" % ((time.perf_counter() - start) * 1e6 / signings))


if __name__ == "__main__":
    main()
