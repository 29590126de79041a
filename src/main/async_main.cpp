/*
 * Runs the start-up order. The logging variables are read and the sink installed before the rest
 * of the configuration, so the proxy warnings can be logged. Then the gateway settings are moved
 * out of the config, and one transport is awaited.
 */
#include "main/async_main.h"

#include "log/log.h"
#include "main/config.h"
#include "main/fatal.h"
#include "main/serve_http.h"
#include "main/serve_stdio.h"
#include "tools/gateway_settings.h"

namespace quillbox::program {

boost::asio::awaitable<Result<void, Error>> async_main(const Workers& workers) {
  auto logging = read_logging_config();
  if (auto installed = log::install(logging.filter, logging.no_color); !installed) {
    // A failed install ends the process with status 101 through fatal_stop, not with an Error.
    fatal_stop("setting the global default logging sink failed: " + installed.error());
  }
  Config config = read_config(std::move(logging));
  for (const auto& warning : proxy_warnings(config))
    log::write(log::Level::warn, "quillbox_mcp", warning);
  tools::GatewaySettings gateway{std::move(config.gateway_url), std::move(config.api_key),
                                 std::move(config.proxies)};
  // Any text other than exactly "http" falls through to stdio.
  if (selects_http(config.transport)) co_return co_await serve_http(workers, std::move(gateway));
  co_return co_await serve_stdio(workers, std::move(gateway));
}

}  // namespace quillbox::program
