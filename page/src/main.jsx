import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import SetupApp from "./SetupApp.jsx";
import { startCalls } from "./startup.js";
import "./styles.css";

const startup = startCalls();

createRoot(document.getElementById("root")).render(
  <StrictMode>
    <SetupApp startup={startup} />
  </StrictMode>,
);
