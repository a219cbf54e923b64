// The order in which the worker takes what it was asked: a finished recording first,
// since it holds the recorder back; imports before the rebuilds that need what they
// load; an export last, so that a burst that asks to generate and then to export
// exports the new proposals.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/worker_requests.hpp"

namespace trevola {
namespace {

std::vector<Request> takeAll(RequestSet& requests) {
    std::vector<Request> taken;
    Request r;
    while (requests.take(r)) taken.push_back(r);
    return taken;
}

TEST(WorkerRequests, TakenInTheirOrderWhateverTheOrderAsked) {
    RequestSet requests;
    for (Request r : {Request::Export, Request::Generate, Request::Restore, Request::Melody, Request::Drums,
                      Request::Capture, Request::Generate})
        requests.raise(r);
    EXPECT_EQ(takeAll(requests), (std::vector<Request>{Request::Capture, Request::Drums, Request::Melody,
                                                       Request::Restore, Request::Generate, Request::Export}));
    EXPECT_FALSE(requests.any());
}

TEST(WorkerRequests, AskingTwiceAsksOnceAndACancelledRequestIsNotTaken) {
    RequestSet requests;
    requests.raise(Request::Melody);
    requests.raise(Request::Melody);
    requests.raise(Request::Export);
    requests.set(Request::Export, false);
    requests.raise(Request::Restore);
    EXPECT_EQ(takeAll(requests), (std::vector<Request>{Request::Melody, Request::Restore}));
}

}  // namespace
}  // namespace trevola
