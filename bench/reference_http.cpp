// zelvora-reference-http: the yardstick of tools/load-backend.sh. A bare thread-per-connection
// HTTP server (cpp-httplib, tuned as the service once was: a thread pool, TCP_NODELAY, a wide
// listen backlog, 1000 requests and 5 s per kept-alive connection) that answers every
// POST /v1/leaderboard with one fixed body and nothing else: the most a request thread can do
// with the same threads on the same cores, with no parsing, no ticket and no database.
//
//   zelvora-reference-http --threads N --body FILE [--port P]    prints "port P" when listening
#include <CLI/CLI.hpp>
#include <httplib.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

/// The listen backlog of the bound socket widened, as the service had it.
class TunedServer : public httplib::Server {
public:
    void widenBacklog() { ::listen(svr_sock_, 1024); }
};

} // namespace

int main(int argc, char** argv) {
    int threads = 8;
    int port = 0;
    std::string bodyFile;
    CLI::App app{"zelvora-reference-http: a fixed top-ten answer over a thread-per-connection server"};
    app.add_option("--threads", threads, "Request threads")->check(CLI::PositiveNumber)->capture_default_str();
    app.add_option("--port", port, "TCP port on 127.0.0.1; 0 picks a free one")->capture_default_str();
    app.add_option("--body", bodyFile, "File holding the answer's body")->required()->check(CLI::ExistingFile);
    CLI11_PARSE(app, argc, argv);

    std::ifstream in(bodyFile, std::ios::binary);
    std::stringstream body;
    body << in.rdbuf();
    const std::string answer = body.str();

    TunedServer server;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000);
    server.set_keep_alive_timeout(5);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_payload_max_length(16 * 1024);
    server.Post("/v1/leaderboard", [&answer](const httplib::Request&, httplib::Response& res) {
        res.set_content(answer, "application/json");
    });
    server.Get("/v1/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":"ok"})", "application/json");
    });
    int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        std::fprintf(stderr, "zelvora-reference-http: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    server.widenBacklog();
    std::printf("port %d\n", bound);
    std::fflush(stdout);
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    server.listen_after_bind();
    return 0;
}
