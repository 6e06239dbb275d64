// Unpacks the gzip streams that the programs' support uploads carry.
#ifndef TESTS_HTTP_GZIP_BODY_H_
#define TESTS_HTTP_GZIP_BODY_H_

#include <string>

namespace http_test {

// The bytes of the one whole gzip stream that `data` is; empty when it is
// not one.
std::string Gunzip(const std::string& data);

}  // namespace http_test

#endif  // TESTS_HTTP_GZIP_BODY_H_
