// A second program that asks the recording service for its status (peer-check tests).
#include <cstdio>

#include "RRServiceIPC/recording_service.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  rr::ServiceClient client(argv[1]);
  auto r = client.record(rr::RRRecordCommand::status, 1);
  if (auto* e = std::get_if<rr::ServiceClientError>(&r)) {
    std::printf("%s\n", e->description().c_str());
    return 1;
  }
  std::printf("ok\n");
  return 0;
}
