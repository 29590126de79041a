#pragma once
// The bytes of one request's head. Internal to the client module.

#include "http_client/address.h"
#include "http_client/proxy.h"
#include "http_client/request.h"

#include <optional>
#include <string>
#include <vector>

namespace quillbox::http_client::detail {

// "METHOD target HTTP/1.1", the Host header, Basic credentials from the address unless the
// request carries its own authorization, the request's headers in order, "accept: */*" unless
// it names one, and the body's length for POST and PUT or a request with a body. Through an
// http proxy the target is the whole address, with the proxy's credentials. Written over what
// `head` held, so that its room is reused.
void write_request_head(const Hop& hop, const Proxy* proxy, std::string& head);

}  // namespace quillbox::http_client::detail
