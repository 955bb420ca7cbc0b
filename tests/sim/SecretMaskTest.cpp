// What the console masks before it shows a request.
#include <gtest/gtest.h>

#include "console/SecretMask.h"

namespace {

// Only the secret text is replaced; tags, quotes and spacing stay as they were sent. A name must
// match as a whole, so "tokenish" is kept while "token" is masked. Empty elements get no stars,
// and an element that is never closed is masked up to the end, as "<verifyCode>12" shows. Text
// that is not XML comes back unchanged.
TEST(SecretMask, BodiesLoseSecretElementsAndAttributesInAnyCase) {
    struct Case {
        const char *body, *masked;
    } cases[] = {
        {"<VoiceVerify><to>1</to><verifyCode>1234</verifyCode></VoiceVerify>",
         "<VoiceVerify><to>1</to><verifyCode>***</verifyCode></VoiceVerify>"},
        {"<a><VERIFYCODE>9</VERIFYCODE><subToken>t</subToken><voipPwd>p</voipPwd></a>",
         "<a><VERIFYCODE>***</VERIFYCODE><subToken>***</subToken><voipPwd>***</voipPwd></a>"},
        {"<a><token x='1'>secret</token><tokenish>kept</tokenish></a>",
         "<a><token x='1'>***</token><tokenish>kept</tokenish></a>"},
        {"<Dial number=\"1\" token=\"s\" userdata='u' pwd = 'x'></Dial>",
         "<Dial number=\"1\" token=\"***\" userdata='u' pwd = '***'></Dial>"},
        {"<?xml version='1.0'?><TemplateSMS><datas><data>测试</data></datas></TemplateSMS>",
         "<?xml version='1.0'?><TemplateSMS><datas><data>测试</data></datas></TemplateSMS>"},
        {"<verifyCode></verifyCode><verifyCode/>", "<verifyCode></verifyCode><verifyCode/>"},
        {"<verifyCode>12", "<verifyCode>***"},
        {"plain < text", "plain < text"},
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(c.masked, quilvo_sim::maskBody(c.body)) << c.body;
}

// The value of sig ends at the next "&" or at "#", so the parameters and the fragment after it
// survive. The parameter is found in any case, and its name keeps the spelling it was sent with:
// "SIG=00&b=2#f" becomes "SIG=***&b=2#f".
TEST(SecretMask, TargetsLoseTheSignatureAndHeadersTheAuthorization) {
    EXPECT_EQ("http://h:1/2013-12-26/Accounts/AC1/AccountInfo?sig=***",
              quilvo_sim::maskTarget("http://h:1/2013-12-26/Accounts/AC1/AccountInfo?sig=ABCDEF"));
    EXPECT_EQ("/x?a=1&SIG=***&b=2#f", quilvo_sim::maskTarget("/x?a=1&SIG=00&b=2#f"));
    EXPECT_EQ("/x", quilvo_sim::maskTarget("/x"));

    auto headers =
        quilvo_sim::maskHeaders({{"Authorization", "QUMxOjIwMjY="}, {"Accept", "application/xml"}});
    EXPECT_EQ("***", headers["Authorization"]);
    EXPECT_EQ("application/xml", headers["Accept"]);
}

}  // namespace
