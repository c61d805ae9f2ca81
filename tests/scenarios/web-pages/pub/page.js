window.addEventListener("DOMContentLoaded", function () {
  document.getElementById("made").style.background = "#00ff00";
});
