// The identity a phone gives when it asks to be authorised: its device name
// and its unique device identifier. Read and written by AuthRequestParser.
#ifndef COMPONENTS_AUTH_AUTHDATA_H_
#define COMPONENTS_AUTH_AUTHDATA_H_

#include <string>

namespace component {

struct AuthData {
  void clear() {
    name.clear();
    uid.clear();
  }

  // The user-visible device name, UTF-8.
  std::string name;
  // The unique device identifier, UTF-8.
  std::string uid;
};

}  // namespace component

#endif  // COMPONENTS_AUTH_AUTHDATA_H_
