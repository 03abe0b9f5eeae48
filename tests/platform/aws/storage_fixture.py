"""botocore's client against the loopback storage peer, for the storage tests: "put"
makes keys, "get" prints an object's SHA-256, "presign" prints a presigned PUT address of a key, "fetch" writes an object to a file.
Arguments: endpoint bucket command [arguments]."""
import hashlib
import sys

import botocore.session


def client(endpoint):
    session = botocore.session.get_session()
    return session.create_client("s3", endpoint_url=endpoint, region_name="us-east-1",
                                 aws_access_key_id="S3RVER", aws_secret_access_key="S3RVER")


def main():
    endpoint, bucket, command = sys.argv[1:4]
    s3 = client(endpoint)
    if command == "put":
        prefix, count = sys.argv[4], int(sys.argv[5])
        for i in range(count):
            s3.put_object(Bucket=bucket, Key="%s%04d.txt" % (prefix, i), Body=b"x" * (i % 7))
    elif command == "get":
        body = s3.get_object(Bucket=bucket, Key=sys.argv[4])["Body"].read()
        print(hashlib.sha256(body).hexdigest())
    elif command == "presign":
        print(s3.generate_presigned_url("put_object", Params={"Bucket": bucket, "Key": sys.argv[4]},
                                        ExpiresIn=600))
    elif command == "fetch":
        with open(sys.argv[5], "wb") as out:
            out.write(s3.get_object(Bucket=bucket, Key=sys.argv[4])["Body"].read())


if __name__ == "__main__":
    main()
