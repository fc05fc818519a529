#pragma once
// The identity service of a driftlane-cloud service: the dependency check asks its health, the
// sign-in exchanges the ID token for the user and a session, which the remote cloud database
// then sends with every request.
#include <string>

#include "platform/IdentityService.h"
#include "services/HttpWorker.h"

namespace dl {

class RemoteCloudDatabase;
class Runtime;

class RemoteIdentity : public IdentityService {
public:
    RemoteIdentity(Runtime& runtime, std::string baseUrl, RemoteCloudDatabase* database);

    [[nodiscard]] Operation<DependencyCheckResult> CheckDependencies() override;
    [[nodiscard]] Operation<IdentitySignInResult>
    SignInWithCredential(const Credential& credential) override;
    // Drops the session: the database refuses requests until the next sign-in.
    void SignOut() override;

private:
    Runtime& runtime_;
    std::string baseUrl_;
    RemoteCloudDatabase* database_;
    HttpWorker worker_;
};

} // namespace dl
