// The web view's viewport page: served as HTML without a session, GET only.
#include <gtest/gtest.h>

#include "sandbox_test_support.h"

namespace {

using p4v::test::Answer;
using p4v::test::SandboxServerTest;

TEST_F(SandboxServerTest, TheViewportPageIsHtmlThatReportsItsSize)
{
    const Answer page = send("GET", QStringLiteral("/__sandbox/viewport"));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, QByteArray("text/html; charset=utf-8"));
    EXPECT_TRUE(page.body.contains("innerWidth + 'x' + innerHeight"));
    EXPECT_TRUE(page.body.contains("window.P4VViewport.postMessage(size)"));
    EXPECT_EQ(send("POST", QStringLiteral("/__sandbox/viewport")).status, 405);
}

} // namespace
