// Who may see the shell in the browser build and the mobile shell: the server
// manager, the login screen, the preview mode and the password banner.
import { useCallback, useEffect, useState } from "react";
import {
  AUTH_EXPIRED_EVENT,
  checkAuth,
  forgetAccessToken,
  getActiveServer,
  installFetchInterceptor,
  IS_DESKTOP,
  IS_LOCAL_WEB,
  IS_MOBILE_APP,
  isPasswordUserSet,
  logout,
  passwordGenerated,
  type ServerRecord,
} from "../platform";
import { PW_BANNER_DISMISSED_KEY } from "./components/Banners";

const AUTH_NEEDED = !IS_DESKTOP && !IS_LOCAL_WEB;

function bannerDismissed(): boolean {
  return localStorage.getItem(PW_BANNER_DISMISSED_KEY) === "1";
}

export function useAuthGate(onSignedIn: () => void) {
  const [signedIn, setSignedIn] = useState(!AUTH_NEEDED);
  const [checking, setChecking] = useState(AUTH_NEEDED && (!IS_MOBILE_APP || getActiveServer() !== null));
  const [serverManagerOpen, setServerManagerOpen] = useState(IS_MOBILE_APP && getActiveServer() === null);
  const [preview, setPreview] = useState(false);
  const [passwordBanner, setPasswordBanner] = useState(false);
  const [base, setBase] = useState(IS_MOBILE_APP ? (getActiveServer()?.url ?? "") : "");

  const afterSignIn = useCallback(() => {
    installFetchInterceptor();
    if (!isPasswordUserSet() && !bannerDismissed()) setPasswordBanner(true);
    setSignedIn(true);
    onSignedIn();
  }, [onSignedIn]);

  const runCheck = useCallback(
    async (address: string) => {
      setChecking(true);
      const ok = await checkAuth(address);
      setChecking(false);
      if (ok) afterSignIn();
    },
    [afterSignIn],
  );

  useEffect(() => {
    if (IS_DESKTOP) return;
    if (!AUTH_NEEDED) {
      onSignedIn();
      // the local browser build asks once whether the password was generated
      void passwordGenerated().then((generated) => {
        if (generated && !bannerDismissed()) setPasswordBanner(true);
      });
      return;
    }
    if (IS_MOBILE_APP && !getActiveServer()) return;
    void runCheck(base);
    // first load only; later checks follow a sign-in or a server change
  }, []);

  useEffect(() => {
    if (!AUTH_NEEDED) return;
    const expired = () => {
      setPreview(false);
      setSignedIn(false);
    };
    window.addEventListener(AUTH_EXPIRED_EVENT, expired);
    return () => window.removeEventListener(AUTH_EXPIRED_EVENT, expired);
  }, []);

  const connectToServer = useCallback(
    (server: ServerRecord) => {
      forgetAccessToken();
      setBase(server.url);
      setServerManagerOpen(false);
      setSignedIn(false);
      setPreview(false);
      void runCheck(server.url);
    },
    [runCheck],
  );

  const signOut = useCallback(async () => {
    await logout(base);
    setSignedIn(false);
  }, [base]);

  const enterPreview = useCallback(() => {
    setPreview(true);
    setSignedIn(true);
  }, []);

  const leavePreview = useCallback(() => {
    setPreview(false);
    setSignedIn(false);
  }, []);

  const dismissPasswordBanner = useCallback(() => {
    localStorage.setItem(PW_BANNER_DISMISSED_KEY, "1");
    setPasswordBanner(false);
  }, []);

  return {
    authNeeded: AUTH_NEEDED,
    base,
    signedIn,
    checking,
    serverManagerOpen,
    setServerManagerOpen,
    connectToServer,
    afterSignIn,
    signOut,
    preview,
    enterPreview,
    leavePreview,
    passwordBanner,
    dismissPasswordBanner,
  };
}
