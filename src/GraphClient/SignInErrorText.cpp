/*
 * Builds the text in two parts: explanation() picks advice from the error numbers in the
 * description or else from the OAuth code, and signInErrorText() adds the first line of the
 * description below it. Every code gets some text, since an unknown one falls through to a general
 * sentence.
 */
#include "GraphClient/SignInErrorText.h"

#include <QCoreApplication>

namespace kelvo {

namespace {

// Translates within the one context "SignInErrorText"; a text without a translation comes back as
// it stands.
QString words(const char *text)
{
    return QCoreApplication::translate("SignInErrorText", text);
}

// What the code means and what to look at.
QString explanation(const QString &code, const QString &description, const QString &redirectURI)
{
    // Both hints are made up front because several branches share them. The redirect URI is
    // already filled in here, and later arg() calls apply only to their own sentence, so a "%1"
    // inside the URI would not be replaced.
    const QString checkClientID = words("Check the application (client) ID in Settings → Accounts: it is the "
                                     "\"Application (client) ID\" of your app registration, a GUID such as "
                                     "1b2c3d4e-0000-4000-8000-123456789abc.");
    const QString checkRedirectURI
        = words("Check that the app registration lists %1 as a redirect URI under \"Mobile and desktop "
             "applications\".")
              .arg(redirectURI);
    // Microsoft's own error numbers, where one says exactly what is wrong.
    if (description.contains(u"AADSTS700016") || description.contains(u"AADSTS90002"))
        return words("Microsoft does not know an application with this client ID.") + u' ' + checkClientID;
    // The numbers are tested before the codes because they are more exact: an "invalid_request"
    // whose description holds AADSTS50011 gets only the redirect advice, not the broader text that
    // also doubts the client ID.
    if (description.contains(u"AADSTS50011") || description.contains(u"AADSTS900971"))
        return words("The redirect URI this program uses is not registered for the application.") + u' '
            + checkRedirectURI;
    if (description.contains(u"AADSTS7000218"))
        return words("The application is not set up for programs without a client secret. Turn on \"Allow public "
                  "client flows\" in the app registration's Authentication settings.");

    if (code == u"invalid_request") {
        return words("Microsoft could not accept the sign-in request as it was sent (invalid_request). This usually "
                  "means a wrong or incomplete client ID, or a redirect URI that the application does not list.")
            + u' ' + checkClientID + u' ' + checkRedirectURI;
    }
    // From here on only the code decides, and it is compared exactly, including case.
    if (code == u"unauthorized_client" || code == u"invalid_client") {
        return words("Microsoft does not let this application sign in this way (%1).").arg(code) + u' ' + checkClientID
            + u' '
            + words("The app registration must allow public client flows and the kind of account you sign in with "
                 "(work or school, or personal).");
    }
    if (code == u"access_denied" || code == u"consent_required")
        return words("The permission to read and change your tasks was not given (%1). Sign in again and accept it.")
            .arg(code);
    if (code == u"invalid_scope") {
        return words("Microsoft did not accept the permissions this program asks for (invalid_scope). Check that the "
                  "app registration may ask for the Microsoft Graph permissions Tasks.ReadWrite and User.Read.");
    }
    if (code == u"invalid_grant" || code == u"interaction_required" || code == u"login_required")
        return words("Microsoft no longer accepts this sign-in (%1): it expired or was withdrawn. Sign in again.")
            .arg(code);
    if (code == u"server_error" || code == u"temporarily_unavailable")
        return words("Microsoft's sign-in service had a problem (%1). Try again in a few minutes.").arg(code);
    if (code == u"unsupported_response_type" || code == u"unsupported_grant_type") {
        return words("Microsoft did not accept the way this program signs in (%1).").arg(code) + u' '
            + checkRedirectURI;
    }
    // An unknown code is quoted, so that the user has something to search for or report.
    return words("Microsoft refused the sign-in with the error \"%1\".").arg(code) + u' ' + checkClientID;
}

} // namespace

QString signInErrorText(
    const QString &code, const std::optional<QString> &description, const QString &redirectURI)
{
    // Without a description this is empty: no number can match, and no message line is added. The
    // whole text is searched for numbers, not just its first line.
    const QString detail = description.value_or(QString()).trimmed();
    QString text = explanation(code, detail, redirectURI);
    // Microsoft's descriptions go on with trace and correlation ids on
    // further lines; the first line is the message.
    const QString firstLine = detail.section(u'\n', 0, 0).trimmed();
    if (!firstLine.isEmpty())
        text += u"\n\n" + words("Microsoft's message: %1").arg(firstLine);
    return text;
}

} // namespace kelvo
