#pragma once
// A P-256 key for the tests only, with a message and signature, made once with the openssl
// command:
//   openssl ecparam -name prime256v1 -genkey -noout -out key.pem
//   openssl ec -in key.pem -pubout          (PublicKey is its body)
//   openssl pkcs8 -topk8 -nocrypt -in key.pem
//   openssl dgst -sha256 -sign key.pem -out message.sig message   (Signature, in base64)
namespace testing_support {
constexpr const char* Sec1Key = R"(-----BEGIN EC PRIVATE KEY-----
MHcCAQEEILT8/Oj8E/sj+Xou21sZstK4Py7aC8xpAB+xARrWXrRboAoGCCqGSM49
AwEHoUQDQgAE3xEudtx2uyZpPh/DUZRhMSQQdF6/YOHBmUbfLzwZOUHU34Rgv07A
2ut22SvS3JAF89MECksginDfLS4ERSzY9A==
-----END EC PRIVATE KEY-----
)";
constexpr const char* Pkcs8Key = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgtPz86PwT+yP5ei7b
Wxmy0rg/LtoLzGkAH7EBGtZetFuhRANCAATfES523Ha7Jmk+H8NRlGExJBB0Xr9g
4cGZRt8vPBk5QdTfhGC/TsDa63bZK9LckAXz0wQKSyCKcN8tLgRFLNj0
-----END PRIVATE KEY-----
)";
constexpr const char* PublicKey =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE3xEudtx2uyZpPh/DUZRhMSQQdF6/YOHBmUbfLzwZOUHU34Rgv07A2ut2"
    "2SvS3JAF89MECksginDfLS4ERSzY9A==";
constexpr const char* Message = "serial 1: the bytes openssl signed\n";
constexpr const char* Signature = "MEYCIQCPY9isr1OR7nILIrrwyT39doBMV7X/TtA4dzz3GiamcAIhAK1N9CeoADiw"
                                  "1NYryQXVE2h1gPl/t8ZBuXhWVG0IvO98";
constexpr const char* MessageSha256 =
    "4ea6ddbc2b0cc9089d159b669fa8c389300ecf9dbad52c97877a2357a9472c6b";

} // namespace testing_support
